// The program's resources, shared by pemberlin.rc and the window.
#pragma once

#define IDI_PEMBERLIN 1
