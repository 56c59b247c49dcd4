#pragma once

namespace Tivor::Proc {

// Whether any process, this one included, holds a file open for writing. A shared writable
// mapping keeps the descriptor it was made from open until it is unmapped, so it counts.
enum class Writers {
    None,
    Some,
    // The file system or the descriptor does not let it be told: take it as written.
    Unknown,
};

// Asked of the kernel's own count through a read lease, taken and given back at once, on fd,
// a descriptor opened for reading only (another kind reads as Unknown). Needs the file's owner
// or CAP_LEASE. A writer whose open comes in that instant waits for the lease to go, and a
// break of it is signalled to this process: with breakSignal where one is given (it is then
// fd's signal from here on), else with SIGIO, whose default action ends the process, so SIGIO
// is set to be ignored when nobody has taken it.
Writers writersOf(int fd, int breakSignal = 0);

} // namespace Tivor::Proc
