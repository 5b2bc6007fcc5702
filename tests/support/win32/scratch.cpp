// Scratch folders and programs run under Windows: CreateProcessW with a
// command line quoted by the standard rule, and both output pipes read as
// they fill. Every handle a start makes has an owner, which closes it
// however the start ends.
#include "scratch.h"

#include "files.h"

#include <windows.h>

#include <random>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

std::string Because(const char *what)
{
	return std::string(what) + ": " + Reason_Of(GetLastError());
}

// Read-only files would stay behind: Windows deletes none.
void Make_Writable(const std::filesystem::path &folder)
{
	std::error_code ec;
	for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
	     !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
		DWORD attributes = GetFileAttributesW(it->path().c_str());
		if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
			SetFileAttributesW(it->path().c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
	}
}

void Read_All(HANDLE pipe, std::string &sink)
{
	char buf[4096];
	DWORD got;
	while (ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0)
		sink.append(buf, got);
}

// A screen of its own, so that nothing else shown there mixes in. A test
// with no console, or one that has no screens (Wine's console on a Unix
// terminal or pipe), gets a console of its own first.
HANDLE Make_Screen()
{
	SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
	auto make = [&] {
		return CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
						 FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
						 CONSOLE_TEXTMODE_BUFFER, nullptr);
	};
	HANDLE screen = make();
	if (screen == INVALID_HANDLE_VALUE) {
		FreeConsole();
		if (AllocConsole())
			screen = make();
	}
	return screen;
}

std::string Read_Screen(HANDLE screen)
{
	CONSOLE_SCREEN_BUFFER_INFO info;
	if (!GetConsoleScreenBufferInfo(screen, &info))
		return "";
	std::wstring text;
	for (SHORT row = 0; row <= info.dwCursorPosition.Y; row++) {
		std::wstring line(size_t(info.dwSize.X), L' ');
		DWORD got = 0;
		ReadConsoleOutputCharacterW(screen, line.data(), DWORD(line.size()), COORD{0, row},
					    &got);
		line.resize(got);
		while (!line.empty() && line.back() == L' ')
			line.pop_back();
		if (row > 0)
			text += L'\n';
		text += line;
	}
	return files::Utf8(text);
}

} // namespace

std::string Own_Program_Folder()
{
	wchar_t path[32768];
	DWORD got = GetModuleFileNameW(nullptr, path, 32768);
	std::wstring program(path, got);
	return files::Utf8(program.substr(0, program.find_last_of(L"\\/")));
}

bool Under_Wine()
{
	HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
	return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::string Reason_Of(unsigned long error)
{
	// The converter's own wording of the system's text, which the tests
	// expect in its messages.
	return files::Reason(error);
}

Held_File::Held_File(const std::filesystem::path &path)
	: handle_(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr))
{
	if (!Held())
		error_ = GetLastError();
}

Held_File::~Held_File()
{
	if (Held())
		CloseHandle(handle_);
}

bool Held_File::Held() const
{
	return handle_ != INVALID_HANDLE_VALUE;
}

std::string Held_File::Why_Not() const
{
	return Held() ? "" : "the file cannot be held here: error " + std::to_string(error_);
}

Scratch_Folder::Scratch_Folder(std::string_view prefix)
{
	std::random_device random;
	std::filesystem::path root = std::filesystem::temp_directory_path();
	for (int tries = 0; tries < 100; tries++) {
		path_ = root / Utf8_Path(std::string(prefix) + std::to_string(random()));
		if (CreateDirectoryW(path_.c_str(), nullptr))
			return;
		if (GetLastError() != ERROR_ALREADY_EXISTS)
			break;
	}
	throw std::runtime_error(Because("CreateDirectoryW"));
}

static_assert(kReadOnlyFile == FILE_ATTRIBUTE_READONLY);

void Set_File_Mode(const std::filesystem::path &path, File_Mode mode)
{
	if (mode != kPlainFile && !SetFileAttributesW(path.c_str(), mode))
		throw std::runtime_error(Because("SetFileAttributesW") + " for " +
					 Utf8_Of(path));
}

Scratch_Folder::~Scratch_Folder()
{
	Make_Writable(path_);
	std::error_code ec;
	std::filesystem::remove_all(path_, ec);
}

Owned_Handle::~Owned_Handle()
{
	Reset();
}

bool Owned_Handle::Valid() const
{
	return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
}

void *Owned_Handle::Release()
{
	void *handle = handle_;
	handle_ = nullptr;
	return handle;
}

void Owned_Handle::Reset(void *handle)
{
	if (Valid())
		CloseHandle(handle_);
	handle_ = handle;
}

namespace {

// Where the program's standard output and error go: pipes whose read ends
// are the test's, or a console screen for its output.
struct Output_Sink {
	Owned_Handle out_read, out_write;
	Owned_Handle err_read, err_write;
	Owned_Handle screen;
	std::string failure;
};

// Only the child's end is inherited.
bool Make_Pipe(Owned_Handle &read, Owned_Handle &write)
{
	SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
	HANDLE read_end = nullptr, write_end = nullptr;
	if (!CreatePipe(&read_end, &write_end, &sa, 0))
		return false;
	read.Reset(read_end);
	write.Reset(write_end);
	return SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0) != 0;
}

Output_Sink Make_Sink(const Run_Options &options)
{
	Output_Sink sink;
	// First: a console made now starts a host that inherits whatever
	// may be inherited, and would hold the pipes open for ever.
	if (options.stdout_console) {
		sink.screen.Reset(Make_Screen());
		if (!sink.screen.Valid()) {
			sink.failure = Because("CreateConsoleScreenBuffer");
			return sink;
		}
	}
	if (!Make_Pipe(sink.out_read, sink.out_write) || !Make_Pipe(sink.err_read, sink.err_write)) {
		sink.failure = Because("CreatePipe");
		return sink;
	}
	// Nobody will ever read it.
	if (options.stdout_closed)
		sink.out_read.Reset();
	return sink;
}

std::wstring Command_Line(const std::string &program, const std::vector<std::string> &args,
			  const Run_Options &options)
{
	std::wstring line = files::Make_Command_Line(files::Wide(program), {});
	if (!options.raw_arguments.empty()) {
		line += L' ';
		line += files::Wide(options.raw_arguments);
	}
	for (const auto &a : args) {
		line += L' ';
		files::Append_Argument(line, files::Wide(a));
	}
	return line;
}

} // namespace

Started_Program Start_Program(const std::string &program, const std::vector<std::string> &args,
			      const Run_Options &options)
{
	Started_Program started;
	started.program = program;
	std::wstring line = Command_Line(program, args, options);
	Output_Sink sink = Make_Sink(options);
	if (!sink.failure.empty()) {
		started.failure = sink.failure;
		return started;
	}
	SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
	Owned_Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
				     OPEN_EXISTING, 0, nullptr));
	STARTUPINFOW si{};
	si.cb = sizeof si;
	si.dwFlags = STARTF_USESTDHANDLES;
	si.hStdInput = nul.Get();
	si.hStdOutput = options.stdout_console ? sink.screen.Get() : sink.out_write.Get();
	si.hStdError = sink.err_write.Get();
	std::wstring folder = options.folder.wstring();
	PROCESS_INFORMATION pi{};
	// A child on the test's console can write to its screen, or hear a
	// Ctrl+C there; any other gets a console of its own, shown nowhere.
	bool on_our_console = options.stdout_console || options.shares_console;
	DWORD flags = CREATE_UNICODE_ENVIRONMENT | (on_our_console ? 0 : CREATE_NO_WINDOW);
	if (!files::Create_Process(nullptr, line.data(), true, flags,
				   folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
		started.failure = Because("CreateProcessW");
		return started;
	}
	Owned_Handle thread(pi.hThread);
	started.process.Reset(pi.hProcess);
	// The write ends go with the sink: held open here, they would keep the
	// reads from ever seeing the end.
	started.out = std::move(sink.out_read);
	started.err = std::move(sink.err_read);
	started.screen = std::move(sink.screen);
	return started;
}

Run_Result Finish_Program(Started_Program &started)
{
	Run_Result r;
	r.failure = started.failure;
	if (!started.process.Valid())
		return r;
	// Both pipes are read as they fill: reading one to its end first could
	// leave the program blocked on the other, full one.
	std::thread error_reader(Read_All, started.err.Get(), std::ref(r.error));
	if (started.out.Valid())
		Read_All(started.out.Get(), r.output);
	error_reader.join();
	WaitForSingleObject(started.process.Get(), INFINITE);
	DWORD code = 0;
	GetExitCodeProcess(started.process.Get(), &code);
	r.status = int(code);
	if (started.screen.Valid())
		r.output = Read_Screen(started.screen.Get());
	started = Started_Program();
	return r;
}

bool Ended_Within(const Started_Program &started, int seconds)
{
	return started.process.Valid() &&
	       WaitForSingleObject(started.process.Get(), static_cast<DWORD>(seconds) * 1000) ==
		   WAIT_OBJECT_0;
}

void End_Now(Started_Program &started)
{
	if (started.process.Valid() && WaitForSingleObject(started.process.Get(), 0) != WAIT_OBJECT_0)
		TerminateProcess(started.process.Get(), 1);
}

Run_Result Run_Program(const std::string &program, const std::vector<std::string> &args,
		       const Run_Options &options)
{
	Started_Program started = Start_Program(program, args, options);
	return Finish_Program(started);
}

std::string Make_Link_Nowhere(const std::filesystem::path &link, const char *target)
{
	if (Under_Wine())
		return "Wine's CreateSymbolicLinkW says yes and makes no link";
	// Windows lets a user without the privilege make links only in
	// developer mode.
	if (!CreateSymbolicLinkW(link.c_str(), std::filesystem::path(target).c_str(),
				 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
		return "no symbolic link can be made here: error " + std::to_string(GetLastError());
	return "";
}

void Start_Wine_Desktop()
{
	const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
	HANDLE kept[3];
	for (int i = 0; i < 3; i++) {
		kept[i] = GetStdHandle(kinds[i]);
		SetStdHandle(kinds[i], nullptr);
	}
	GetDesktopWindow();
	for (int i = 0; i < 3; i++)
		SetStdHandle(kinds[i], kept[i]);
}

} // namespace testing_support
