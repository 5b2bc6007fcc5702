#include "files.h"
#include "platform.h"
#include "tail.h"
#include "wide.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace platform {

// Reads a pipe into a tail until every writer has closed it, or until it is
// told to stop: an anonymous pipe cannot be waited on, so the read under
// way is cancelled then.
class Tail_Reader {
public:
	// Takes the pipe's read end; Start says whether its thread runs.
	explicit Tail_Reader(Owned_Handle pipe) : pipe_(std::move(pipe)) {}
	~Tail_Reader()
	{
		if (thread_ != nullptr) {
			stopping_ = true;
			// A cancel that comes between two reads is lost: it is
			// made again until the thread has ended.
			while (WaitForSingleObject(thread_, 1) == WAIT_TIMEOUT)
				CancelSynchronousIo(thread_);
			CloseHandle(thread_);
		}
	}
	Tail_Reader(const Tail_Reader &) = delete;
	Tail_Reader &operator=(const Tail_Reader &) = delete;

	// Returns 0 or an errno.
	int Start()
	{
		thread_ = CreateThread(nullptr, 0, Read_Until_End, this, 0, nullptr);
		return thread_ == nullptr ? Errno_From(GetLastError()) : 0;
	}

	Output_Tail tail{kTailLimit};

private:
	static DWORD WINAPI Read_Until_End(void *context)
	{
		auto *reader = static_cast<Tail_Reader *>(context);
		char block[16384];
		DWORD got = 0;
		while (!reader->stopping_ &&
		       ReadFile(reader->pipe_.Get(), block, sizeof block, &got, nullptr) && got > 0)
			reader->tail.Append(block, got);
		reader->tail.End();
		return 0;
	}

	Owned_Handle pipe_;
	HANDLE thread_ = nullptr;
	std::atomic<bool> stopping_{false};
};

namespace {

// The longest command line CreateProcessW takes, its final zero included.
// Wine takes longer ones and cuts them, so the check is ours.
constexpr size_t command_line_limit = 32767;

constexpr UINT killed_status = 1;

bool Is_Batch_File(const std::wstring &path)
{
	size_t dot = path.find_last_of(L'.');
	if (dot == std::wstring::npos)
		return false;
	std::wstring extension = path.substr(dot);
	return CompareStringOrdinal(extension.c_str(), -1, L".bat", -1, TRUE) == CSTR_EQUAL ||
	       CompareStringOrdinal(extension.c_str(), -1, L".cmd", -1, TRUE) == CSTR_EQUAL;
}

// An inheritable copy of `handle` for one child, or nullptr where there is
// none (a window program may have no standard error).
HANDLE Inheritable_Copy(HANDLE handle)
{
	if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
		return nullptr;
	HANDLE copy = nullptr;
	if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
			     DUPLICATE_SAME_ACCESS))
		return nullptr;
	return copy;
}

HANDLE Open_Null_Input()
{
	SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
	HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
				   &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	return input == INVALID_HANDLE_VALUE ? nullptr : input;
}

// A temporary file that goes away with the last handle to it. Returns 0 or
// an errno.
int Make_Output_File(Owned_Handle &output)
{
	wchar_t folder[MAX_PATH + 1];
	wchar_t name[MAX_PATH + 1];
	DWORD size = GetTempPathW(MAX_PATH + 1, folder);
	if (size == 0 || size > MAX_PATH)
		return Errno_From(GetLastError());
	if (GetTempFileNameW(folder, L"out", 0, name) == 0)
		return Errno_From(GetLastError());
	HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
				  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
				  TRUNCATE_EXISTING,
				  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
	if (file == INVALID_HANDLE_VALUE) {
		int err = Errno_From(GetLastError());
		DeleteFileW(name);
		return err;
	}
	output = Owned_Handle(file);
	return 0;
}

// Where a child's standard output goes, made before the child and closed
// with this unless handed on.
struct Output_Sink {
	// Child_Output::whole: a temporary file rather than a pipe, since a
	// pipe would stop a chatty child once full, and the window reads only
	// after the child has ended.
	Owned_Handle file;
	// Child_Output::tail: a pipe whose read end a reader of ours drains as
	// the child writes; the child gets inheritable copies of the write end.
	Owned_Handle pipe_read;
	Owned_Handle pipe_write;

	// Where the child writes its output and its errors: nullptr for the
	// window's own.
	HANDLE Output() const { return file.Get() != nullptr ? file.Get() : pipe_write.Get(); }
	HANDLE Error() const { return pipe_write.Get(); }
};

// Returns 0 or an errno.
int Make_Output_Sink(Child_Output output, Output_Sink &sink)
{
	if (output == Child_Output::whole)
		return Make_Output_File(sink.file);
	if (output == Child_Output::tail) {
		HANDLE read_end = nullptr, write_end = nullptr;
		if (!CreatePipe(&read_end, &write_end, nullptr, 0))
			return Errno_From(GetLastError());
		sink.pipe_read = Owned_Handle(read_end);
		sink.pipe_write = Owned_Handle(write_end);
	}
	return 0;
}

// The three standard handles of one child, inheritable, closed with it.
struct Standard_Handles {
	Standard_Handles() = default;
	~Standard_Handles()
	{
		for (void *&handle : handles)
			Close_Handle(handle);
	}
	Standard_Handles(const Standard_Handles &) = delete;
	Standard_Handles &operator=(const Standard_Handles &) = delete;

	void *handles[3] = {nullptr, nullptr, nullptr}; // input, output, error
};

// `output` and `error` where they are given, else the window's own.
void Open_Standard_Handles(HANDLE output, HANDLE error, Standard_Handles &standard)
{
	// A child that reads its input must see its end at once rather than
	// wait on whatever the window was started with.
	standard.handles[0] = Open_Null_Input();
	standard.handles[1] =
	    Inheritable_Copy(output != nullptr ? output : GetStdHandle(STD_OUTPUT_HANDLE));
	standard.handles[2] =
	    Inheritable_Copy(error != nullptr ? error : GetStdHandle(STD_ERROR_HANDLE));
}

// Owns the attribute list that names the only handles the child inherits.
class Inherit_List {
public:
	Inherit_List() = default;
	~Inherit_List()
	{
		if (list != nullptr)
			DeleteProcThreadAttributeList(list);
	}
	Inherit_List(const Inherit_List &) = delete;
	Inherit_List &operator=(const Inherit_List &) = delete;

	// Returns 0 or an errno.
	int Set(const Standard_Handles &standard)
	{
		count = 0;
		for (void *handle : standard.handles)
			if (handle != nullptr)
				handles[count++] = handle;
		if (count == 0)
			return 0;
		SIZE_T size = 0;
		InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
		storage.resize(size);
		list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
		if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
			list = nullptr;
			return Errno_From(GetLastError());
		}
		if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
					       count * sizeof(HANDLE), nullptr, nullptr))
			return Errno_From(GetLastError());
		return 0;
	}

	LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
	size_t count = 0;

private:
	HANDLE handles[3] = {};
	std::vector<unsigned char> storage; // on the heap, aligned for any type
};

// Starts the child suspended, so that it is in the job before it can start
// anything of its own. Returns 0 or an errno.
int Create_Suspended(const std::wstring &path, std::wstring &command_line,
		     const Standard_Handles &standard, Process_Group group,
		     PROCESS_INFORMATION &process)
{
	Inherit_List inherit;
	int err = inherit.Set(standard);
	if (err != 0)
		return err;
	STARTUPINFOEXW startup = {};
	startup.StartupInfo.cb = sizeof startup;
	startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
	startup.StartupInfo.hStdInput = standard.handles[0];
	startup.StartupInfo.hStdOutput = standard.handles[1];
	startup.StartupInfo.hStdError = standard.handles[2];
	startup.lpAttributeList = inherit.list;
	// Console children get no console window: the window reports what
	// they say. Their console is their own, so a Ctrl+C typed where
	// Pemberlin.com runs reaches Pemberlin alone, which gives a converter
	// its grace; a group of their own says the same once more, should
	// they ever share one.
	DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
	if (group == Process_Group::own)
		flags |= CREATE_NEW_PROCESS_GROUP;
	if (inherit.list != nullptr)
		flags |= EXTENDED_STARTUPINFO_PRESENT;
	// The path is given apart from the command line so that Windows runs
	// exactly it and never searches.
	if (!files::Create_Process(path.c_str(), command_line.data(), inherit.count > 0, flags,
				   nullptr, &startup.StartupInfo, &process))
		return Errno_From(GetLastError());
	return 0;
}

// Puts the suspended child in a job of its own and lets it run. Returns 0
// or an errno; `job`, once made, is the child's.
int Join_Job(HANDLE process, HANDLE thread, void *&job)
{
	job = CreateJobObjectW(nullptr, nullptr);
	if (job == nullptr)
		return Errno_From(GetLastError());
	// Ended with the job's last handle: ours, when this program is ended
	// from outside (Task Manager's End task) before it ends the child.
	JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
	limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
	if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
				     sizeof limits) ||
	    !AssignProcessToJobObject(job, process) ||
	    ResumeThread(thread) == static_cast<DWORD>(-1))
		return Errno_From(GetLastError());
	return 0;
}

// Starts the reader of the sink's pipe, which owns its read end from then
// on, and hands `tail` what it fills. Returns 0 or an errno.
int Start_Tail_Reader(Output_Sink &sink, std::shared_ptr<Output_Tail> &tail)
{
	auto reader = std::make_shared<Tail_Reader>(std::move(sink.pipe_read));
	if (int err = reader->Start())
		return err;
	tail = std::shared_ptr<Output_Tail>(reader, &reader->tail);
	return 0;
}

} // namespace

void Child::Forget_Process()
{
	Close_Handle(process_);
	Close_Handle(job_);
}

bool Has_Process(const Child &child)
{
	return child.Process() != nullptr;
}

int Start_Program(const std::string &path, const std::vector<std::string> &args,
		  Child_Output output, Child &child, Process_Group group)
{
	std::wstring wide_path = files::Wide(path);
	// Windows would run a batch file through cmd.exe, whose quoting is not
	// the standard rule: an argument could then run commands.
	if (Is_Batch_File(wide_path))
		return ENOEXEC;
	std::vector<std::wstring> wide_args;
	for (const std::string &arg : args)
		wide_args.push_back(files::Wide(arg));
	std::wstring command_line = files::Make_Command_Line(wide_path, wide_args);
	if (command_line.size() + 1 > command_line_limit)
		return E2BIG;

	Output_Sink sink;
	if (int err = Make_Output_Sink(output, sink))
		return err;
	PROCESS_INFORMATION process = {};
	{
		Standard_Handles standard;
		Open_Standard_Handles(sink.Output(), sink.Error(), standard);
		if (int err = Create_Suspended(wide_path, command_line, standard, group, process))
			return err;
	}
	// From here a failure returns with `started` ending the child as it
	// goes: suspended, or running with nobody to notice its end.
	Child started;
	started.process_ = process.hProcess;
	Owned_Handle thread(process.hThread);
	// Only the child writes into the pipe: its end comes with the child's
	// (and its own children's).
	sink.pipe_write = Owned_Handle();
	if (output == Child_Output::tail)
		if (int err = Start_Tail_Reader(sink, started.tail_))
			return err;
	if (int err = Join_Job(started.process_, thread.Get(), started.job_))
		return err;
	started.output_ = sink.file.Release();
	child = std::move(started);
	return 0;
}

bool Reap_Child(Child &child, int &status)
{
	if (child.process_ == nullptr)
		return false;
	if (WaitForSingleObject(child.process_, 0) != WAIT_OBJECT_0)
		return false;
	DWORD code = 0;
	status = GetExitCodeProcess(child.process_, &code) ? static_cast<int>(code) : -1;
	// Closing the job ends whatever the child left running in it: nothing
	// of a run outlives it.
	child.Forget_Process();
	return true;
}

Child::~Child()
{
	Kill_Group(*this);
}

Child::Child(Child &&other) noexcept
	: process_(std::exchange(other.process_, nullptr)), job_(std::exchange(other.job_, nullptr)),
	  output_(std::exchange(other.output_, nullptr)), tail_(std::move(other.tail_))
{
}

Child &Child::operator=(Child &&other) noexcept
{
	if (this != &other) {
		Kill_Group(*this);
		process_ = std::exchange(other.process_, nullptr);
		job_ = std::exchange(other.job_, nullptr);
		output_ = std::exchange(other.output_, nullptr);
		tail_ = std::move(other.tail_);
	}
	return *this;
}

void Kill_Child(Child &child)
{
	if (child.process_ != nullptr) {
		if (child.job_ != nullptr)
			TerminateJobObject(child.job_, killed_status);
		// The child itself too: the job may refuse, or not hold it yet.
		TerminateProcess(child.process_, killed_status);
		// Ending is asynchronous; it is over once the handle is signalled.
		WaitForSingleObject(child.process_, INFINITE);
	}
	child.Forget_Process();
	Close_Handle(child.output_);
	child.tail_.reset();
}

// No signal asks a Windows program to tidy up.
bool Ask_Group_To_End(const Child &)
{
	return false;
}

void Kill_Group(Child &child)
{
	Kill_Child(child);
}

// A console child without a console cannot be asked to end: it is ended.
void End_Group(Child &child, int)
{
	Kill_Child(child);
}

bool Wait_For_Child(const Child &child, int timeout_ms)
{
	return child.Process() == nullptr ||
	       WaitForSingleObject(child.Process(), static_cast<DWORD>(timeout_ms)) == WAIT_OBJECT_0;
}

std::string Read_Output(Child &child, size_t limit)
{
	std::string output;
	char block[65536];
	ULONGLONG offset = 0;
	while (child.output_ != nullptr && output.size() < limit) {
		DWORD wanted = static_cast<DWORD>(std::min(sizeof block, limit - output.size()));
		// Read from our own offset: the child moved the shared one.
		OVERLAPPED at = {};
		at.Offset = static_cast<DWORD>(offset);
		at.OffsetHigh = static_cast<DWORD>(offset >> 32);
		DWORD got = 0;
		if (!ReadFile(child.output_, block, wanted, &got, &at) || got == 0)
			break;
		output.append(block, got);
		offset += got;
	}
	Close_Handle(child.output_);
	return output;
}

End_Signal End_Signal_Of(const Child &child)
{
	return child.Process();
}

std::string Describe_End(const Child &child)
{
	DWORD code = 0;
	if (child.Process() == nullptr || WaitForSingleObject(child.Process(), 0) != WAIT_OBJECT_0 ||
	    !GetExitCodeProcess(child.Process(), &code))
		return "";
	// Windows' own statuses (a missing DLL, an access violation) read
	// as the numbers they are documented by.
	char number[16];
	std::snprintf(number, sizeof number, code >= 0xC0000000 ? "0x%08lX" : "%lu",
		      static_cast<unsigned long>(code));
	return std::string("exit status ") + number;
}

} // namespace platform
