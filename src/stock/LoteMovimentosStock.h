#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

// The stock movements of one document written together: the articles' stock,
// their warehouse stock and one movement row each, the rows
// MovimentoStock::mover writes one at a time, but by one statement over all
// movements for each of the three. In the caller's transaction, which is
// undone whole when a step fails.
class LoteMovimentosStock {
public:
    LoteMovimentosStock(int armazemId, const QString &tipo, qint64 docId, const QString &docType,
                        const QString &docSerie, int numero, int numOperador, const QString &obs);

    // stockAntes: the article's stock before this movement (one movement per
    // article in a lot).
    void acrescentar(int artigoId, double qtd, double stockAntes);
    int tamanho() const { return m_tamanho; }

    static constexpr int kPassos = 3;
    // Step passo (0 to kPassos - 1, in order): false with erro when it fails.
    bool gravarPasso(const QSqlDatabase &db, int passo, QString &erro) const;

private:
    int m_armazem;
    QString m_tipo;
    qint64 m_doc;
    QString m_docType;
    QString m_docSerie;
    int m_numero;
    int m_operador;
    QString m_obs;
    // [article, quantity, stock before, stock after, uid] per movement.
    QByteArray m_json = "[";
    int m_tamanho = 0;
};
