// The 8-bit codec and the position map between the editor and the CR LF text: every byte
// survives the round trip, characters without a byte are found and refused, and positions map
// back to themselves.
#include <fuzzer/FuzzedDataProvider.h>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "source/AnsiCodec.h"
#include "source/LineMap.h"

namespace {

// Every line break (CR LF, lone CR, lone LF) as CR LF.
std::string CrLf(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      out += "\r\n";
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      out += bytes[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw;
  FuzzedDataProvider in(data, size);
  const std::string bytes = in.ConsumeRandomLengthString(4096);

  const QString decoded = DecodeAnsi(bytes);
  if (decoded.size() != static_cast<qsizetype>(bytes.size())) std::abort();
  if (FirstNonAnsiChar(decoded) != -1 || EncodeAnsi(decoded) != bytes) std::abort();
  if (EditorToBytes(BytesToEditor(bytes)) != CrLf(bytes)) std::abort();

  // Any UTF-16 text: encoded exactly when every character has a byte, and then losslessly.
  QString text;
  while (in.remaining_bytes() >= 2) text += QChar(in.ConsumeIntegral<std::uint16_t>());
  const auto encoded = EncodeAnsi(text);
  if (encoded.has_value() != (FirstNonAnsiChar(text) == -1)) std::abort();
  if (encoded && DecodeAnsi(*encoded) != text) std::abort();

  const std::string crlf = bytes;  // any text, lone CRs and LFs included
  const LineMap map(crlf);
  std::int64_t editorLength = 0;
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    // The LF of a CR LF pair has no position of its own in the editor.
    const bool pairLf = i > 0 && crlf[i] == '\n' && crlf[i - 1] == '\r';
    if (!pairLf) ++editorLength;
  }
  if (map.ToEditor(static_cast<std::int64_t>(crlf.size())) != editorLength) std::abort();
  for (std::int64_t e = 0; e <= editorLength; ++e)
    if (map.ToEditor(map.ToBytes(e)) != e) std::abort();
  for (std::int64_t b = 1; b <= static_cast<std::int64_t>(crlf.size()); ++b)
    if (map.ToEditor(b) < map.ToEditor(b - 1) || map.ToEditor(b) > map.ToEditor(b - 1) + 1)
      std::abort();
  return 0;
}
