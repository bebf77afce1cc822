// The codec against the real editor control: what goes in as bytes comes out as the same bytes.
#include <gtest/gtest.h>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "source/AnsiCodec.h"
#include "machine/ProgramIO.h"

namespace tw {
namespace {

TEST(EditorBoundary, EveryByteSurvivesTheEditor) {
  int argc = 1;
  char name[] = "tw_source_editor_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  bytes += "\r\nlast line";
  QPlainTextEdit editor;
  editor.setPlainText(BytesToEditor(bytes));

  // The raw text: toPlainText() would turn the no-break space (byte 160) into a blank. Line
  // breaks come out as paragraph separators, which the codec writes as CR LF.
  EXPECT_EQ(EditorToBytes(editor.document()->toRawText()), NormalizeLineBreaks(bytes));
  EXPECT_EQ(editor.document()->characterCount() - 1, static_cast<int>(BytesToEditor(bytes).size()));
}

}  // namespace
}  // namespace tw
