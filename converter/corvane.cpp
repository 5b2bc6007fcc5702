#include "corvane.h"

#include "files.h"
#include "mdl.h"
#include "output.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace corvane {

namespace {

// The one way the converter fails: one message on standard output, the
// path as it was passed and no line end after it, then exit status 1.
[[noreturn]] void Fail(const char *path, const std::string &what)
{
	std::string message = "\n";
	message.append(path).append(" ").append(what).append(", aborting program.");
	files::Print_Text(message);
	std::exit(kExitFailed);
}

// Our own failures carry the system's reason.
[[noreturn]] void Fail_Because(const char *path, const char *what, files::Error error)
{
	Fail(path, std::string(what) + " (" + files::Reason(error) + ")");
}

[[noreturn]] void Fail_Write(const char *path, files::Error error)
{
	Fail_Because(path, "cannot be written", error);
}

struct Source {
	const char *path;
	Input in;
};

Output Open_Output_Or_Abort(const char *out_path, const Source &bgl, const Source &tmpl)
{
	Output_Node node;
	if (files::Error err = Find_Output(out_path, node))
		Fail_Write(out_path, err);
	// Written over, the template would turn every later conversion into
	// one from an MDL.
	if (node.exists && node.id == tmpl.in.id)
		Fail(out_path, "is the template Data.dat");
	Output out;
	bool is_input = node.exists && node.id == bgl.in.id;
	if (files::Error err = Open_Output(node, is_input, out)) {
		Discard_Output(out);
		Fail_Write(out_path, err);
	}
	return out;
}

void Write_Mdl(Source &bgl, Source &tmpl, const char *out_path)
{
	Output out = Open_Output_Or_Abort(out_path, bgl, tmpl);
	Assembly_Result a = Assemble_Mdl(bgl.in.file, bgl.in.size, tmpl.in.file, tmpl.in.size,
					 out.file);
	if (a.result != Copy_Result::ok) {
		Discard_Output(out);
		if (a.result == Copy_Result::read_failed)
			Fail_Because(a.failed == bgl.in.file ? bgl.path : tmpl.path,
				     "cannot be read", a.error);
		Fail_Write(out_path, a.error);
	}
	// Windows moves no file over one that is still open, and the output
	// may be the input.
	Close_Input(bgl.in);
	Close_Input(tmpl.in);
	if (files::Error err = Finish_Output(out))
		Fail_Write(out_path, err);
}

Source Open_Source(const char *path)
{
	Source s{path, {}};
	if (Open_Input(path, s.in) != 0)
		Fail(path, "not found");
	return s;
}

} // namespace

namespace {

constexpr char kVersion[] = "Corvane 1.0, a BGL to MDL converter by the Corvane team\n";

// Asked for, the help goes where the usage goes, and the program has
// done what it was asked: status 0. On a full disk it has not.
int Print_Help()
{
	std::string text = std::string("\nUse the following syntax:\n"
				       "Corvane Input.bgl Output.mdl\n\n"
				       "Lays the command code of Input.bgl into the template Data.dat of\n"
				       "the working folder and writes the MDL file Output.mdl. Exit status:\n"
				       "0 once Output.mdl is written, 1 if the conversion failed (the\n"
				       "message says why), 2 for a wrong command line.\n\n") +
			   kVersion;
	return files::Write_Text(files::Standard_Output(), text) ? kExitOk : kExitFailed;
}

int Print_Version()
{
	return files::Write_Text(files::Standard_Output(), kVersion) ? kExitOk : kExitFailed;
}

} // namespace

void Print_Usage()
{
	files::Print_Text(std::string("\nUse the following syntax:\n"
				      "Corvane Input.bgl Output.mdl\n\n") +
			  kVersion);
}

int Run(int argc, char **argv)
{
	Set_Up_Signals();
	if (argc == 2 && files::Asks_For_Help(argv[1]))
		return Print_Help();
	if (argc == 2 && std::string_view(argv[1]) == "--version")
		return Print_Version();
	if (argc != 3) {
		Print_Usage();
		return kExitUsage;
	}
	const char *out_path = argv[2];

	Source bgl = Open_Source(argv[1]);
	Source tmpl = Open_Source(kTemplateName);

	// Shorter files would have the layout overwrite its own jump and
	// notice, or pad the head with filler bytes.
	if (bgl.in.size < kMinBglSize)
		Fail(bgl.path, "is too short for a BGL file");
	if (tmpl.in.size < kHeadSize)
		Fail(kTemplateName, "is too short for an MDL template");

	Write_Mdl(bgl, tmpl, out_path);
	return kExitOk;
}

} // namespace corvane
