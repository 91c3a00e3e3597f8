// qel8ctl encode / decode: packet bytes to and from the wire text, for reading captured traffic.
#include <optional>
#include <ostream>
#include <string>

#include "CommandRegistry.h"
#include "codec/PacketCodec.h"
#include "codec/Zlib.h"

namespace qel::ctl {
namespace {

// The --mode of the command line; nullopt (with the usage on io.err) for none or another value.
std::optional<TCompression> ModeOption(const std::vector<std::string>& args, TCommandIO& io,
                                       std::string_view command) {
  // An absent --mode is nullopt, which compares unequal to every literal, so it falls through to
  // the usage error just like an unknown value.
  const auto mode = FindOption(args, "--mode");
  if (mode == "base64") return c_Base64;
  if (mode == "lz") return c_Base64_LZ;
  if (mode == "zlib") return c_Base64_ZLib;
  // Writes the usage complaint; callers return ExitUsage when they get nullopt.
  UsageError(io, command, "--mode must be base64, lz or zlib");
  return std::nullopt;
}

int RunEncode(const std::vector<std::string>& args, TCommandIO& io) {
  const auto mode = ModeOption(args, io, "encode");
  if (!mode) return ExitUsage;
  // CheckWords with an empty list turns any positional word into a usage error.
  if (const auto problem = CheckWords(PositionalArgs(args), {})) return UsageError(io, "encode", *problem);
  // Reads all of stdin into memory and encodes it in one go.
  io.out << EncodePacket(ReadAll(io.in), *mode);
  // The result of the flush decides the exit: a stdout that cannot be written gives ExitLocal.
  return io.out.flush() ? ExitOK : ExitLocal;
}

int RunDecode(const std::vector<std::string>& args, TCommandIO& io) {
  const auto mode = ModeOption(args, io, "decode");
  if (!mode) return ExitUsage;
  if (const auto problem = CheckWords(PositionalArgs(args), {})) return UsageError(io, "decode", *problem);
  const std::string text = ReadAll(io.in);
  // Starts at lzwOK, and DecodePacket reports through it how the LZW decoding ended.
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
  // A damaged stream and refused output get different messages and the same ExitFailed, each with
  // the count of bytes written.
  if (status == lzwCorrupt) {
    io.err << "qel8ctl decode: LZW data damaged or cut short after " << bytes.size() << " bytes\n";
    return ExitFailed;
  }
  if (status == lzwOutputRefused) {
    io.err << "qel8ctl decode: output cut at " << bytes.size() << " bytes\n";
    return ExitFailed;
  }
  // The stream state covers the write and flush above, so a failed stdout gives ExitLocal.
  return io.out ? ExitOK : ExitLocal;
}

// Shared by the help of both commands, so the two list the same modes.
constexpr TOption kModeOption{
    "--mode", "base64|lz|zlib",
    "the wire encoding: base64 (c_Base64), lz (c_Base64_LZ) or zlib (c_Base64_ZLib)"};

}  // namespace

// Registers encode; its ExitStatus text is what the help shows, and RunEncode gives those codes.
QEL8CTL_COMMAND({
    .Name = "encode",
    .Summary = "packet bytes on stdin to wire text on stdout",
    .Usage = "encode --mode base64|lz|zlib",
    .Description = "Encodes the bytes on stdin as a packet travels in a request or answer, and writes the "
                   "wire text on stdout.",
    .Options = {kModeOption},
    .ExitStatus = "0\tencoded\n"
                  "2\tusage or local error (stdout could not be written)",
    .Examples = "qel8ctl encode --mode zlib < packet.xml > packet.txt",
    .Run = RunEncode,
});
// Registers decode; its status 1 for damage matches the ExitFailed returns in RunDecode.
QEL8CTL_COMMAND({
    .Name = "decode",
    .Summary = "wire text on stdin to packet bytes on stdout",
    .Usage = "decode --mode base64|lz|zlib",
    .Description = "Decodes wire text (a packet as a request or answer carries it, captured from the "
                   "traffic) from stdin and writes the packet bytes on stdout. Damaged LZW data still gives "
                   "the bytes decoded before the damage.",
    .Options = {kModeOption},
    .ExitStatus = "0\tdecoded\n"
                  "1\tthe wire text is damaged (what was decoded before the damage is written)\n"
                  "2\tusage or local error",
    .Examples = "qel8ctl decode --mode lz < captured.txt | qel8ctl packet show /dev/stdin",
    .Run = RunDecode,
});

}  // namespace qel::ctl
