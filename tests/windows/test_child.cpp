// A stand-in for the engine in the Windows tests. Its first argument says
// what to do:
//   echo ...     each further argument on a line of its own, as UTF-8 bytes in
//                hexadecimal, so that nothing in the text can confuse the test
//   lines        output lines on both streams, then exit code 7
//   crash        an access violation
//   sleep        waits a minute
//   --probe      a campaign list, then the further arguments as with echo
//   env NAME...  each variable's value as with echo, or "-" when it is unset
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(length > 0 ? length - 1 : 0, '\0');
    if (length > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    return out;
}

// An unhandled fault ends the process with the fault's status as its exit
// code, as Windows reports it, without a debugger being started.
LONG WINAPI end_with_fault(EXCEPTION_POINTERS* fault) {
    TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    // Bytes as written, without the C runtime's CR LF translation.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const std::wstring mode = argv[1];
    if (mode == L"echo") {
        for (int i = 2; i < argc; ++i) {
            for (unsigned char c : utf8(argv[i])) std::printf("%02x", c);
            std::printf("\n");
        }
        return 0;
    }
    if (mode == L"--probe") {
        std::printf("{\"campaigns\":[]}\n");
        for (int i = 2; i < argc; ++i) {
            for (unsigned char c : utf8(argv[i])) std::printf("%02x", c);
            std::printf("\n");
        }
        return 0;
    }
    if (mode == L"env") {
        for (int i = 2; i < argc; ++i) {
            const wchar_t* value = _wgetenv(argv[i]);
            if (!value) std::printf("-");
            else
                for (unsigned char c : utf8(value)) std::printf("%02x", c);
            std::printf("\n");
        }
        return 0;
    }
    if (mode == L"lines") {
        std::printf("first line\r\nsecond line\n");
        std::fflush(stdout);
        std::fprintf(stderr, "on standard error\n");
        std::fflush(stderr);
        std::printf("last line without a line feed");
        return 7;
    }
    if (mode == L"crash") {
        SetUnhandledExceptionFilter(end_with_fault);
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        return 0;
    }
    if (mode == L"sleep") {
        Sleep(60000);
        return 0;
    }
    return 2;
}
