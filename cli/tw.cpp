// tw: Tapewright's command-line companion. Each subcommand runs the same code as the window's
// command of the same name, without a window.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace {

// Ties a command word to its function and its help text, so that dispatch and help work from the
// same entry.
struct Subcommand {
  const char* name;
  // Gets the arguments after the command word and returns the exit status of the process.
  int (*run)(const std::vector<std::string>&);
  const char* usage;
};

// The order here is the order in the help text. A new subcommand needs just an entry: main finds
// it by name and PrintHelp lists it. --version is handled in main instead, as VersionCommand takes
// argc and argv and does not fit the function type.
const Subcommand kSubcommands[] = {
    {"run", tw::cli::RunCommand,
     "tw run [--memsize N] [--fatal-value-high] [--fatal-value-low] [--fatal-ptr-high]\n"
     "       [--fatal-ptr-low] [--instructions CHARS] [--eof keep|0|255]\n"
     "       [--break-at POS]... [--watch CELL[=VALUE]]... [--watch-pointer CELL]...\n"
     "       [--engine native|interpreter] [--profile] FILE\n"
     "    Runs a Brainfuck program. Standard input feeds the input instructions, the\n"
     "    program's output goes to standard output byte for byte, and standard error gets\n"
     "    \"N moves\" and any error message. --instructions takes the eight instruction\n"
     "    characters in the order + - > < . , [ ] (write --instructions=CHARS when they begin\n"
     "    with a minus). At the end of input an input instruction leaves the cell as it is\n"
     "    (--eof keep, the default), stores 0 (--eof 0) or stores 255 (--eof 255).\n"
     "    --break-at POS (the 1-based position of an instruction in the file),\n"
     "    --watch CELL[=VALUE] (a 0-based cell; with a value, only when the cell becomes it)\n"
     "    and --watch-pointer CELL (a step moves the pointer onto the cell from another) write\n"
     "    a line \"pause: REASON, InstrPos N, pointer P, M moves, cells A-B: ...\" to\n"
     "    standard error wherever the window would pause, and the run goes on.\n"
     "    --engine chooses how the free run executes: compiled to machine code (native, the\n"
     "    default; the interpreter where that cannot be made) or interpreted; both give the\n"
     "    same output and moves.\n"
     "    --profile counts how many times each instruction executes and writes, before the\n"
     "    moves line, a line per loop, the most moves first:\n"
     "    \"loop LINE:COLUMN passes P moves M share S%\" with the place of its [, the times its\n"
     "    ] executed, the moves of its own instructions (brackets included, inner loops\n"
     "    not) and their share of all moves.\n"
     "    Exit status: 0 at the program's end, 1 after a fatal error or when the output\n"
     "    cannot be written, 2 for a refused program, an unreadable file or bad usage.\n"},
    {"convert", tw::cli::ConvertCommand,
     "tw convert --to c|perl|pascal|delphi [--memsize N] [--instructions CHARS] [--crlf] FILE\n"
     "    Translates a Brainfuck program, read in the given instruction characters (default\n"
     "    + - > < . , [ ]), into C, Perl, Pascal or Delphi and writes it to standard output\n"
     "    byte for byte: lines end in a lone CR and the last line has no line break; --crlf\n"
     "    gives the CR LF form that the converted-code window saves. --memsize is the number\n"
     "    of the last tape cell (default 32767). A translation over 256 MiB (deeply nested\n"
     "    loops) is refused. Exit status: 0; 1 when standard output cannot be written; 2 for\n"
     "    bad usage, an unreadable file or a refused translation.\n"},
    {"remap", tw::cli::RemapCommand,
     "tw remap --to-custom|--to-default --instructions CHARS FILE\n"
     "    --to-custom rewrites a program written with the standard characters into the given\n"
     "    ones, keeping everything else; --to-default writes the standard program contained in\n"
     "    a text written with the given characters, comments and line breaks dropped. Exit\n"
     "    status: 0; 1 when standard output cannot be written; 2 for bad usage or an\n"
     "    unreadable file.\n"},
    {"strip", tw::cli::StripCommand,
     "tw strip [--instructions CHARS] FILE\n"
     "    Prints what \"Delete all non-BF chars\" leaves of a program file: its instruction\n"
     "    characters in their order, on one line. Exit status 2 for an unreadable file or bad\n"
     "    usage.\n"},
    {"random", tw::cli::RandomCommand,
     "tw random [--instructions CHARS] [N]\n"
     "    Prints the first N programs (default 1) that \"Generate random BF code\" gives after\n"
     "    the window starts, one a line. Exit status 2 for bad usage.\n"},
};

// The stream is the caller's choice: standard output when help was asked for, standard error when
// it accompanies a usage error, so that a redirected output stays free of it.
void PrintHelp(std::FILE* to) {
  std::fputs("usage: tw COMMAND [OPTIONS] ...\n\nCommands:\n", to);
  // Each usage text brings its own indentation and final line break; one without the break would
  // run into the next entry.
  for (const auto& s : kSubcommands) std::fputs(s.usage, to);
  std::fputs("\ntw --help shows this text; tw --version the version and the settings file.\n", to);
}

}  // namespace

// Settles the words that are not subcommands first, then looks the command up in the table,
// answers a request for its help and otherwise runs it. The function's status becomes that of the
// process.
int main(int argc, char** argv) {
  // Must come before argv[1] is made into a string, which a call without arguments does not
  // provide.
  if (argc < 2) {
    PrintHelp(stderr);
    return 2;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    PrintHelp(stdout);
    return 0;
  }
  // Passes the untouched argc and argv on, because QCoreApplication is built from them. This call
  // lies outside the try block below.
  if (command == "--version") return tw::cli::VersionCommand(argc, argv);
  for (const auto& s : kSubcommands) {
    if (command != s.name) continue;
    // Leaves out the program name and the command word. With "tw random" argc is 2, both ends of
    // the range meet and the list is empty.
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& a : args) {
      // Looked for in all arguments before the command parses them, so "tw run --memsize 5 -h"
      // prints the usage of run and neither complains about the absent file nor starts anything.
      if (a == "--help" || a == "-h") {
        std::fputs(s.usage, stdout);
        return 0;
      }
    }
    // Whatever a command cannot complete ends as its message, never as an abort.
    try {
      // An ordinary end, good or bad, leaves here with the command's own status; only an exception
      // goes on to the lines below.
      return s.run(args);
    } catch (const std::bad_alloc&) {
      // bad_alloc derives from std::exception, so its handler has to stand first. It gives a
      // readable message in place of the library's what() text.
      std::fprintf(stderr, "tw %s: not enough memory\n", s.name);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tw %s: %s\n", s.name, e.what());
    }
    // Reached after a caught exception only. It shares status 2 with bad usage and unreadable
    // files.
    return 2;
  }
  // No table entry matched. The message comes before the long help text and quotes the word as
  // typed, and an empty word ends here too.
  std::fprintf(stderr, "tw: unknown command \"%s\"\n", command.c_str());
  PrintHelp(stderr);
  return 2;
}
