#pragma once

#include "pagamento/DadosRecibo.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>

class DatabaseManager;
class QTextBrowser;
class QTextDocument;

// True when this station's default printer (the first active one marked
// default, whatever its destination) is a screen ("ecra"); false without one.
bool impressoraPorDefeitoEcra(DatabaseManager *db);

// A registered document shown as its receipt page and printed, either as
// receipt-printer bytes on the default printer or through the system print
// dialog. Callers: create with new, then imprimir() when impressaoDireta(),
// else exec(); then deleteLater().
class ReceiptDialog : public QDialog {
    Q_OBJECT
public:
    ReceiptDialog(DatabaseManager *db, const QString &mesaNome, const QString &operadorNome,
                  const QList<ItemComanda> &itens, const ResultadoVenda &venda, QWidget *parent = nullptr);

    // Print without showing the dialog: "receipt_impressao_direta" is "1",
    // "receipt_mostrar_previsualizacao" is not "1" and the default printer is
    // not a screen. Never without a data-access object.
    bool impressaoDireta() const;

    QString html() const;
    QByteArray textoEscPos() const;
    const DadosRecibo &dados() const { return m_dados; }
    const QImage &imagemQr() const { return qrImagem; }

public slots:
    // Prints once: raw bytes to the default printer when direct printing is
    // set (a warning when there is none or it fails), else the page through
    // the chosen system printer. The dialog stays open.
    void imprimir();

private:
    void montarInterface();
    bool caminhoBruto() const;
    void prepararDocumento(QTextDocument *doc) const;

    DatabaseManager *db;
    DadosRecibo m_dados;
    QImage qrImagem;
    QTextBrowser *browser = nullptr;
};
