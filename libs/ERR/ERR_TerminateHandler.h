#pragma once
// What ends the program when an exception escapes every handler (a thread's
// function, a destructor, a noexcept call): the error is added to the error
// log as the fatal-error dialog would add it, then the program aborts as it
// would have. Nothing is shown: the program's state is unknown by then.

namespace err {

// Sets the handler for the whole process.
void ERR_InstallTerminateHandler();

}  // namespace err
