// qel8ctl encode / decode: packet bytes to and from the wire text, for reading captured traffic.
#include <optional>
#include <ostream>
#include <string>

#include "CommandRegistry.h"
#include "codec/PacketCodec.h"
#include "codec/Zlib.h"

namespace qel::ctl {
namespace {

std::optional<TCompression> ModeOption(const std::vector<std::string>& args, std::ostream& err,
                                       std::string_view command) {
  const auto mode = FindOption(args, "--mode");
  if (mode == "base64") return c_Base64;
  if (mode == "lz") return c_Base64_LZ;
  if (mode == "zlib") return c_Base64_ZLib;
  err << "qel8ctl " << command << ": --mode must be base64, lz or zlib\n";
  return std::nullopt;
}

int RunEncode(const std::vector<std::string>& args, TCommandIO& io) {
  const auto mode = ModeOption(args, io.err, "encode");
  if (!mode) return ExitUsage;
  io.out << EncodePacket(ReadAll(io.in), *mode);
  return io.out.flush() ? ExitOK : ExitFailed;
}

int RunDecode(const std::vector<std::string>& args, TCommandIO& io) {
  const auto mode = ModeOption(args, io.err, "decode");
  if (!mode) return ExitUsage;
  const std::string text = ReadAll(io.in);
  TLZWStatus status = lzwOK;
  std::string bytes;
  try {
    bytes = DecodePacket(text, *mode, status);
  } catch (const EZlibError& e) {
    io.err << "qel8ctl decode: " << e.what() << "\n";
    return ExitFailed;
  }
  // What was decoded before LZW damage is still worth seeing, so it goes out before the complaint.
  io.out << bytes;
  io.out.flush();
  if (status == lzwCorrupt) {
    io.err << "qel8ctl decode: LZW data damaged or cut short after " << bytes.size() << " bytes\n";
    return ExitFailed;
  }
  if (status == lzwOutputRefused) {
    io.err << "qel8ctl decode: output cut at " << bytes.size() << " bytes\n";
    return ExitFailed;
  }
  return io.out ? ExitOK : ExitFailed;
}

}  // namespace

QEL8CTL_COMMAND("encode", "encode --mode base64|lz|zlib   (bytes on stdin, wire text on stdout)", RunEncode);
QEL8CTL_COMMAND("decode", "decode --mode base64|lz|zlib   (wire text on stdin, bytes on stdout)", RunDecode);

}  // namespace qel::ctl
