#include "platform.h"
#include "wide.h"

#include <atomic>

namespace platform {

namespace {

// Set by the console's events, which come on a thread of their own; null
// until the interrupts are held.
HANDLE interrupt_event = nullptr;
std::atomic<DWORD> interrupt_kind{CTRL_C_EVENT};

BOOL WINAPI On_Console_Event(DWORD kind)
{
	interrupt_kind = kind;
	SetEvent(interrupt_event);
	// Windows ends the program once the handler of these returns, and
	// would leave the assembler running: the handler waits instead until
	// the program has ended it and then itself, or Windows stops waiting.
	if (kind == CTRL_CLOSE_EVENT || kind == CTRL_LOGOFF_EVENT || kind == CTRL_SHUTDOWN_EVENT)
		Sleep(INFINITE);
	return TRUE;
}

bool Is_Usable(HANDLE handle)
{
	if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
		return false;
	// Unknown type is no failure where the error is cleared.
	SetLastError(NO_ERROR);
	return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

} // namespace

int Hold_Interrupts()
{
	if (interrupt_event != nullptr)
		return 0;
	interrupt_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
	if (interrupt_event == nullptr)
		return Errno_From(GetLastError());
	// A parent may have started it ignoring Ctrl+C, as children inherit.
	SetConsoleCtrlHandler(nullptr, FALSE);
	if (!SetConsoleCtrlHandler(On_Console_Event, TRUE))
		return Errno_From(GetLastError());
	return 0;
}

Event Wait_For_Event(const std::vector<End_Signal> &ends, int timeout_ms)
{
	// The interrupt first: of several signalled, the wait names the first.
	std::vector<HANDLE> handles;
	std::vector<size_t> places;
	if (interrupt_event != nullptr)
		handles.push_back(interrupt_event);
	for (size_t i = 0; i < ends.size(); ++i)
		if (ends[i] != nullptr) {
			handles.push_back(ends[i]);
			places.push_back(i);
		}
	DWORD timeout = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
	Event event;
	DWORD got = handles.empty() ? (Sleep(timeout), WAIT_TIMEOUT)
				    : WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
							     handles.data(), FALSE, timeout);
	if (got == WAIT_FAILED) {
		// Never a spin: the time passes all the same.
		Sleep(timeout_ms < 0 ? 10 : timeout);
		return event;
	}
	if (got < WAIT_OBJECT_0 || got >= WAIT_OBJECT_0 + handles.size())
		return event;
	size_t index = got - WAIT_OBJECT_0;
	if (interrupt_event != nullptr && index == 0) {
		event.kind = Event::Kind::interrupt;
		event.interrupt = static_cast<int>(interrupt_kind.load());
		return event;
	}
	event.kind = Event::Kind::child_ended;
	event.child = places[index - (interrupt_event != nullptr ? 1 : 0)];
	return event;
}

void End_By_Interrupt(int)
{
	ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

void Join_Parent_Console()
{
	// Fails where the program has a console already or its parent has none.
	if (!AttachConsole(ATTACH_PARENT_PROCESS))
		return;
	HANDLE screen = nullptr;
	for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
		if (Is_Usable(GetStdHandle(which)))
			continue;
		if (screen == nullptr)
			screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
					     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
					     0, nullptr);
		if (screen == INVALID_HANDLE_VALUE)
			return;
		SetStdHandle(which, screen);
	}
}

} // namespace platform
