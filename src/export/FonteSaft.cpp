#include "export/FonteSaft.h"

#include "db/LeituraPropria.h"
#include "db/PartilhaLoja.h"

#include <QFile>

#include <sqlite3.h>

FonteSaft::FonteSaft(const QSqlDatabase &loja, const std::atomic<bool> *cancelar) : m_loja(loja), m_cancelar(cancelar) {}

FonteSaft::~FonteSaft()
{
    fecharPropria();
}

void FonteSaft::abrir()
{
    if (abrirPropria())
        return;
    qDebug("DB: SAF-T lido pela ligação da loja");
    // Never confirmed; inside a caller's transaction it does not start, and
    // the reads go on in that one.
    m_leituraLoja = std::make_unique<TransacaoBd>(m_loja, TransacaoBd::Leitura{});
}

bool FonteSaft::abrirPropria()
{
    m_partilha = std::make_unique<PartilhaLoja>(m_loja);
    if (!m_partilha->partilhada()) {
        m_partilha.reset();
        return false;
    }
    const QString caminho = m_partilha->caminho();
    // Used by this thread alone: no mutexes of its own.
    const int modo = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(QFile::encodeName(caminho).constData(), &m_bd, modo, nullptr) != SQLITE_OK) {
        fecharPropria();
        return false;
    }
    // The read transaction starts at its first read: every later query of the
    // export sees the rows as they are now.
    sqlite3_stmt *st = nullptr;
    bool ok = sqlite3_exec(m_bd, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
              && sqlite3_prepare_v2(m_bd, "SELECT COUNT(*) FROM sqlite_master", -1, &st, nullptr) == SQLITE_OK
              && sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    if (!ok) {
        fecharPropria();
        return false;
    }
    pararLeiturasCom(m_bd, m_cancelar);
    return true;
}

void FonteSaft::fecharPropria()
{
    if (m_bd) {
        // Statements still alive are finalised by their owners; the
        // connection goes with the last of them.
        sqlite3_close_v2(m_bd);
        m_bd = nullptr;
    }
    m_partilha.reset();
}
