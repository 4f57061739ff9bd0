#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One run of a picture download into a folder, name by name. It decides which
// names need fetching (missing, or a file whose first bytes are not a
// picture: deleted first), counts the rest, and stores what the caller
// fetched; the caller does the fetching, at once or asynchronously.
class DescargaImagens {
public:
    // nomes: trimmed, each once, empty ones left out. locaisPendentes: names
    // beginning with "local_" are this station's own pictures not yet on the
    // back office: counted as pending, never fetched.
    DescargaImagens(const QString &pasta, const QStringList &nomes, bool locaisPendentes);

    // The next name to fetch, empty when the run is over; names that need no
    // fetch (present, pending, or not a plain name: a failure) are passed over.
    QString proximo();
    // The reply for the name proximo() gave: a picture is written, anything
    // else is listed with the reason "sync.imagem_conteudo_invalido".
    void recebido(const QByteArray &dados);
    // The fetch of that name failed; motivo (may be empty) goes in parentheses.
    void falhou(const QString &motivo);

    // "referenciadas", "existentes", "total" (written), "falhas", "pendentes".
    QVariantMap resultado() const;
    int total() const { return m_total; }
    QStringList falhas() const { return m_falhas; }
    // "sync.erro_imagens_nao_descarregadas" with the failures, or empty.
    QString erro() const;

private:
    QString m_pasta;
    QStringList m_nomes;
    bool m_locaisPendentes = false;
    int m_proximo = 0;
    QString m_atual;
    int m_existentes = 0;
    int m_total = 0;
    int m_pendentes = 0;
    QStringList m_falhas;
};

// The operator's summary of a download result (resultado() plus "erro"):
// "gestao.sync_imagens_nenhuma" when nothing is referenced; else the counts,
// the pending sentence when there are pending names, and the error text on a
// line of its own.
QString resumoDescargaImagens(const QVariantMap &resultado);
