/*
 * Decides whether the application may start and turns the outcome into an exit code, leaving all
 * contact with the operating system to the SistemaLancador it is given. The checks in lancar run
 * in a fixed order: system version, own path, program path, existence, start. The first one that
 * fails shows a single message and ends the run, so later steps can rely on the earlier ones.
 * textoUtf8 stands apart from that flow and keeps no state.
 */
#include "NucleoLancador.h"

namespace {

const wchar_t *const TITULO = L"TarveloPOS";
const wchar_t *const TITULO_VERSAO = L"TarveloPOS - Windows não suportado";
const wchar_t *const REQUISITO = L"Windows 10 versão 1809 (ou superior) ou Windows 11";
const wchar_t *const ERRO_PASTA = L"Não foi possível determinar a pasta da aplicação.";

// The launcher's message texts are cut to at most 1024 (version) and 388
// (errors) characters, terminator included.
constexpr std::size_t MAX_VERSAO = 1024;
constexpr std::size_t MAX_ERRO = 388;

std::wstring numero(unsigned long n)
{
    return std::to_wstring(n);
}

// maximo counts the terminator, so at most maximo - 1 characters stay: with 388, a text of 400 is
// cut to 387 and one of 387 is kept whole. maximo must be at least 1, since 0 would wrap in the
// unsigned subtraction and cut nothing.
std::wstring cortar(std::wstring t, std::size_t maximo)
{
    if (t.size() > maximo - 1)
        t.resize(maximo - 1);
    return t;
}

// Hands back the exit code so that lancar can show the message and leave in one statement.
int erro(SistemaLancador &s, const std::wstring &texto)
{
    s.mostrar(TITULO, cortar(texto, MAX_ERRO), IconeMensagem::Erro);
    return LANCADOR_ERRO;
}

} // namespace

int lancar(SistemaLancador &s)
{
    VersaoSistema v;
    if (s.versao(v)) {
        // The build number counts only within major version 10: 10 with build 17763 passes, 10
        // with 17134 is refused, and 6.1 is refused whatever its build.
        const bool suportado = v.maior > 10 || (v.maior == 10 && v.compilacao >= 17763);
        if (!suportado) {
            const std::wstring pc = L"Windows " + numero(v.maior) + L"." + numero(v.menor);
            const std::wstring texto =
                L"O TarveloPOS não é compatível com a versão do Windows deste computador.\n\nEste PC tem: " + pc
                + L" (compilação " + numero(v.compilacao) + L")\nRequisito mínimo: " + REQUISITO
                + L"\n\nAtualize o Windows (Definições > Windows Update, ou o Assistente de Atualização do Windows 10 "
                  L"da Microsoft) e volte a abrir o programa.\n\n"
                + std::wstring(10, L'\u2500')
                + L"\n\nTarveloPOS is not compatible with this computer's version of Windows.\nThis PC has: " + pc
                + L" (build " + numero(v.compilacao)
                + L")\nMinimum requirement: Windows 10 version 1809 (or later) or Windows 11.\nPlease update Windows "
                  L"and open the program again.";
            s.mostrar(TITULO_VERSAO, cortar(texto, MAX_VERSAO), IconeMensagem::Aviso);
            return LANCADOR_WINDOWS_ANTIGO;
        }
    }

    const std::size_t limite = s.limiteCaminho();
    std::wstring proprio;
    if (!s.caminhoProprio(proprio) || proprio.empty() || proprio.size() >= limite)
        return erro(s, ERRO_PASTA);
    // The folder is the part before the last separator: C:\Loja\x.exe gives C:\Loja, and from it
    // C:\Loja\bin.
    const std::size_t corte = proprio.rfind(s.separador());
    const std::wstring pasta = corte == std::wstring::npos ? proprio : proprio.substr(0, corte);
    const std::wstring bin = pasta + s.separador() + L"bin";
    const std::wstring programa = bin + s.separador() + s.nomePrograma();
    // A path that does not fit would name another file: refused, not cut.
    if (programa.size() >= limite)
        return erro(s, ERRO_PASTA);

    // Asked before the start so that an absent program gets a text about the installation instead
    // of a bare error code.
    if (!s.existe(programa))
        return erro(s, L"Não encontrei a aplicação em:\n" + programa + L"\n\nInstalação incompleta ou corrompida.");

    const unsigned long codigo = s.iniciar(programa, bin);
    if (codigo != 0)
        return erro(s, L"Não foi possível iniciar a aplicação.\n" + programa + L"\n\nCódigo de erro: " + numero(codigo));
    return LANCADOR_INICIADO;
}

std::string textoUtf8(const std::wstring &texto)
{
    std::string r;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        unsigned long c = static_cast<unsigned long>(texto[i]);
        // A UTF-16 surrogate pair (wchar_t of 16 bits).
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < texto.size()) {
            const unsigned long baixo = static_cast<unsigned long>(texto[i + 1]);
            if (baixo >= 0xDC00 && baixo <= 0xDFFF) {
                // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                // The extra step of i skips the low half, which would otherwise be read again on
                // its own.
                c = 0x10000 + ((c - 0xD800) << 10) + (baixo - 0xDC00);
                ++i;
            }
        }
        // A surrogate that reaches this point has no partner and cannot be encoded, so U+FFFD
        // takes its place.
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            r += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte holds the high bits and each byte after it six more: U+00E9 becomes C3
            // A9.
            r += static_cast<char>(0xC0 | (c >> 6));
            r += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            r += static_cast<char>(0xE0 | (c >> 12));
            r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            r += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            r += static_cast<char>(0xF0 | (c >> 18));
            r += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            r += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return r;
}
