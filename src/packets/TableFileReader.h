// TTableFileReader: fills a table from a table file (one data packet in a file of a table folder), holding
// only a piece of the file at a time besides the table. Any thread, for a table no other thread uses.
#pragma once

#include <cstddef>
#include <string>

namespace qel {

class TMemDataWithXML;
class TRegularFile;

// How a table file was read.
enum class TTableFileRead {
  Empty,     // nothing but white space: the table was not touched
  Streamed,  // row by row, a piece of the file at a time
  Whole,     // as one document, the file held whole in memory
};

// Reads a table file exactly as LoadFromString over the file's bytes would: the same columns, rows, cells and
// errors. A plain UTF-8 packet whose rows are empty elements directly in ROWDATA is read a row at a time, so
// that beyond the table it costs a piece of ChunkBytes, the part before the rows and the largest row;
// anything else (a packed packet, another encoding, comments or text among the rows, a file that is not well
// formed or whose values its columns reject, ...) is read whole as before, under the same size limit.
class TTableFileReader {
 public:
  static constexpr std::size_t DefaultChunkBytes = std::size_t{256} << 10;
  // The part before the rows and the part after them longer than this are read whole.
  static constexpr std::size_t MaxHeadBytes = std::size_t{4} << 20;
  static constexpr std::size_t MaxTailBytes = std::size_t{64} << 10;

  // maxBytes caps the file (EFileReadError past it); decodeBudget is the allowance of decoded packed bytes
  // for the file, opened anew for each reading (joined when the thread has one open); chunkBytes (at least 1)
  // is the piece read at a time.
  TTableFileReader(std::size_t maxBytes, std::size_t decodeBudget,
                   std::size_t chunkBytes = DefaultChunkBytes);

  // Reads the regular file at path into table, which is closed and refilled as LoadFromString does. Throws
  // EFileReadError when the file is not read (not a regular file, larger than maxBytes, the system's reason),
  // and otherwise what LoadFromString throws for those bytes; what was read before the error stays.
  TTableFileRead Load(TMemDataWithXML& table, const std::string& path) const;

 private:
  TTableFileRead LoadWhole(TMemDataWithXML& table, TRegularFile& file) const;

  std::size_t FMaxBytes;
  std::size_t FDecodeBudget;
  std::size_t FChunkBytes;
};

}  // namespace qel
