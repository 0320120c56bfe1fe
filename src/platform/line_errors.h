// What a line may add to the Line interface: whether a receive error
// (framing, parity, break, an overflowing input buffer) happened since the
// last question. The serial layer empties its receive buffer on one.
#pragma once

namespace marlin {

class LineErrorReport {
 public:
  virtual ~LineErrorReport() = default;
  // True once for each run of errors; clears the report.
  virtual bool take_receive_error() = 0;
};

}  // namespace marlin
