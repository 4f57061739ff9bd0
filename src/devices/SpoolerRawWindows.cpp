/*
 * Sends raw bytes to an installed printer through the Windows spooler and lists the installed
 * printers. The calls build on one another: abrir gets the handle, iniciarDocumento opens a
 * document and a page, escrever needs that page, and terminarDocumento closes both before fechar
 * gives the handle back. The state in Privado makes a call out of order return false, and a failed
 * spooler call leaves its error code in detalhe.
 */
#include "devices/SpoolerRaw.h"

#include <QDebug>

#include <qt_windows.h>
#include <winspool.h>

#include <vector>

// Raw jobs through the Windows print spooler (data type "RAW").

struct SpoolerRaw::Privado {
    HANDLE impressora = nullptr;
    // Kept apart from pagina because a document can start and its page fail: escrever then
    // refuses, yet terminarDocumento still ends the document.
    bool documento = false;
    bool pagina = false;
    QString detalhe;
};

namespace {
QString erroSistema()
{
    // GetLastError holds the code of the latest failure only, so call this before any other system
    // call.
    return QString::number(GetLastError());
}
} // namespace

SpoolerRaw::SpoolerRaw() : d(std::make_unique<Privado>()) {}

SpoolerRaw::~SpoolerRaw()
{
    // A document still open here was left by the caller: end it.
    if (terminarDocumento())
        qWarning().noquote() << "Spooler: documento deixado aberto foi terminado";
    fechar();
}

bool SpoolerRaw::abrir(const QString &nome)
{
    fechar();
    // OpenPrinterW takes a non-const string, hence the writable copy; the names in DOC_INFO_1W
    // below are copied for the same reason.
    std::wstring w = nome.toStdWString();
    if (!OpenPrinterW(w.data(), &d->impressora, nullptr)) {
        d->impressora = nullptr;
        d->detalhe = erroSistema();
        return false;
    }
    return true;
}

bool SpoolerRaw::iniciarDocumento(const QString &nomeDocumento)
{
    if (!d->impressora || d->documento)
        return false;
    std::wstring nome = nomeDocumento.toStdWString();
    wchar_t tipo[] = L"RAW";
    DOC_INFO_1W info{};
    info.pDocName = nome.data();
    info.pOutputFile = nullptr;
    info.pDatatype = tipo;
    if (!StartDocPrinterW(d->impressora, 1, reinterpret_cast<LPBYTE>(&info))) {
        d->detalhe = erroSistema();
        return false;
    }
    d->documento = true;
    if (!StartPagePrinter(d->impressora)) {
        d->detalhe = erroSistema();
        return false;
    }
    d->pagina = true;
    return true;
}

bool SpoolerRaw::escrever(const QByteArray &dados, qint64 *escritos)
{
    if (escritos)
        *escritos = 0;
    if (!d->pagina)
        return false;
    DWORD n = 0;
    if (!WritePrinter(d->impressora, const_cast<char *>(dados.constData()), DWORD(dados.size()), &n)) {
        d->detalhe = erroSistema();
        return false;
    }
    // n may be below the size passed even on success; the caller has to compare the two.
    if (escritos)
        *escritos = n;
    return true;
}

bool SpoolerRaw::terminarDocumento()
{
    // The spooler's answers to ending the page and the document are not used.
    if (d->pagina)
        EndPagePrinter(d->impressora);
    if (d->documento)
        EndDocPrinter(d->impressora);
    const bool havia = d->documento;
    d->pagina = false;
    d->documento = false;
    return havia;
}

void SpoolerRaw::fechar()
{
    if (d->impressora) {
        ClosePrinter(d->impressora);
        d->impressora = nullptr;
    }
    // Clears the flags without ending anything, so an open document must go through
    // terminarDocumento first.
    d->pagina = false;
    d->documento = false;
}

QString SpoolerRaw::detalhe() const
{
    return d->detalhe;
}

QStringList SpoolerRaw::impressorasInstaladas()
{
    QStringList nomes;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD precisa = 0, n = 0;
    // Called without a buffer just to learn the size in bytes; 0 means there is nothing to list.
    EnumPrintersW(flags, nullptr, 4, nullptr, 0, &precisa, &n);
    if (precisa == 0)
        return nomes;
    std::vector<BYTE> buf(precisa);
    if (!EnumPrintersW(flags, nullptr, 4, buf.data(), precisa, &precisa, &n))
        return nomes;
    // The buffer starts with n structures whose name pointers lead into the same buffer, so buf
    // must live until the names are copied.
    const auto *info = reinterpret_cast<const PRINTER_INFO_4W *>(buf.data());
    for (DWORD i = 0; i < n; ++i)
        nomes.append(QString::fromWCharArray(info[i].pPrinterName));
    return nomes;
}

QString SpoolerRaw::nomeSistema()
{
    return QStringLiteral("Windows");
}
