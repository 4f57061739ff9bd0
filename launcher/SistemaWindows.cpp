// Windows layer of the launcher (built only for Windows; CI cross-builds it).
#include "NucleoLancador.h"

#include <windows.h>

namespace {

// Answers lancar through Win32 calls and holds no state between them; what a method learns goes
// back through its result or its reference argument.
class SistemaWindows : public SistemaLancador {
public:
    bool versao(VersaoSistema &v) override
    {
        using RtlGetVersionFn = LONG(WINAPI *)(PRTL_OSVERSIONINFOW);
        // ntdll.dll is already loaded in a Windows process, so its handle is only looked up and
        // must not be freed.
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (!ntdll)
            return false;
        // RtlGetVersion reports the real version, whereas GetVersionEx answers according to the
        // application's manifest.
        const auto fn = reinterpret_cast<RtlGetVersionFn>(
            reinterpret_cast<void *>(GetProcAddress(ntdll, "RtlGetVersion")));
        if (!fn)
            return false;
        RTL_OSVERSIONINFOW info{};
        // The size must be filled in before the call, since it tells the function which structure
        // it was given.
        info.dwOSVersionInfoSize = sizeof info;
        if (fn(&info) != 0)
            return false;
        v.maior = info.dwMajorVersion;
        v.menor = info.dwMinorVersion;
        v.compilacao = info.dwBuildNumber;
        return true;
    }
    bool caminhoProprio(std::wstring &caminho) override
    {
        wchar_t buf[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
        // A path that is too long is cut and reported with the buffer's size, so n equal to
        // MAX_PATH is a failure.
        if (n == 0 || n >= MAX_PATH)
            return false;
        caminho.assign(buf, n);
        return true;
    }
    std::size_t limiteCaminho() const override { return MAX_PATH; }
    wchar_t separador() const override { return L'\\'; }
    std::wstring nomePrograma() const override { return L"TarveloPOS_App.exe"; }
    bool existe(const std::wstring &caminho) override
    {
        return GetFileAttributesW(caminho.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    unsigned long iniciar(const std::wstring &programa, const std::wstring &pasta) override
    {
        // The quotes keep a path with spaces together as one argument. The text needs a writable
        // buffer because CreateProcessW may change it.
        std::wstring linha = L"\"" + programa + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr, pasta.c_str(), &si,
                            &pi))
            return GetLastError();
        // Closing the handles does not end the new process; it only gives up the launcher's hold
        // on it.
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return 0;
    }
    void mostrar(const std::wstring &titulo, const std::wstring &texto, IconeMensagem icone) override
    {
        MessageBoxW(nullptr, texto.c_str(), titulo.c_str(),
                    MB_OK | (icone == IconeMensagem::Aviso ? MB_ICONWARNING : MB_ICONERROR));
    }
};

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    SistemaWindows s;
    return lancar(s);
}
