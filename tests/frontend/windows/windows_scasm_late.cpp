// A Windows assembler that writes its log and its BGL as the stand-in does,
// taking its time over each: the window must wait until Wine has closed
// them.
#include "fake.h"

int wmain(int argc, wchar_t **argv)
{
	fake::Write_Slowly(L"Scaerror.log", "Fake Windows Scasm: 4 bytes, no errors\r\n", 300);
	fake::Write_Slowly(argc > 2 ? argv[2] : L"test.bgl", fake::Bgl_With("\x01\x02\x03\x04"),
			   300);
	return 0;
}
