#pragma once

#include <QList>
#include <QPair>
#include <QScrollArea>
#include <QString>

class DatabaseManager;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;
class QWidget;

// The hold times offered for press and hold, in ms, in the order shown.
QList<int> temposPressaoLonga();
// A hold time as shown: seconds with a decimal comma only when needed ("0,5 s", "2 s").
QString textoTempoPressao(int ms);

// The interface page of the configuration hub: press and hold, scanner,
// cash-closing ticket, login and PIN security, van sales and paying purchases
// from the drawer. Every control shows its setting as read when the page is
// built (building writes nothing) and stores a change at once. A write that
// fails puts the control back and warns. Without a database nothing is read
// or stored.
class PaginaConfigInterface : public QScrollArea {
    Q_OBJECT
public:
    explicit PaginaConfigInterface(DatabaseManager *db, QWidget *parent = nullptr);

    // Titles, descriptions, notes and the four switches of the first three
    // cards in the current language; the van-sales lines follow at their
    // next refresh, the other switches keep their texts.
    void retraduzir();

    QCheckBox *chkPressaoLonga() const { return m_chkPressaoLonga; }
    QCheckBox *chkUsaScanner() const { return m_chkUsaScanner; }
    QCheckBox *chkTalaoFechoArtigos() const { return m_chkTalaoFechoArtigos; }
    QCheckBox *chkTalaoFechoAnulacoes() const { return m_chkTalaoFechoAnulacoes; }

    // The van-sales card again: switches' enabled state, summary box (from
    // the stored state), plate status line (from the field's text).
    void atualizarAutovenda();
    // What the card's 5 s timer does: a refresh, unless the card is hidden
    // or the plate is being typed.
    void aoTemporizadorAutovenda();

private:
    // A setting as stored; without a database, its default.
    QString lerDefinicao(const char *chave, const char *def) const;
    bool definicaoNao0(const char *chave) const; // on unless stored "0"
    bool definicao1(const char *chave) const;    // on only when stored "1"
    QWidget *cartaoPressaoLonga();
    QWidget *cartaoScanner();
    QWidget *cartaoTalaoFecho();
    QWidget *cartaoLogin();
    QWidget *cartaoComprasPag();
    void construirCartaoAutovenda();
    QWidget *criarCartao(const QString &nome, const char *chaveTitulo, const char *chaveDescricao);
    QLabel *rotulo(const char *chave, const QString &estilo, bool nota = false);
    QCheckBox *caixa(const char *chave, bool marcada, bool traduzir);
    // Stores valor under chave; false (and a warning) when it failed.
    bool gravar(const QString &chave, const QString &valor);
    // A switch bound to a "1"/"0" setting; a failed write unticks it back.
    void ligarCaixa(QCheckBox *c, const QString &chave);
    void construirAutovenda(QWidget *cartao);
    void fimEdicaoMatricula();

    DatabaseManager *m_db = nullptr;
    QList<QPair<QLabel *, QString>> m_rotulos;
    QCheckBox *m_chkPressaoLonga = nullptr;
    QCheckBox *m_chkUsaScanner = nullptr;
    QCheckBox *m_chkTalaoFechoArtigos = nullptr;
    QCheckBox *m_chkTalaoFechoAnulacoes = nullptr;
    QComboBox *m_tempoPressao = nullptr;
    // van sales
    QWidget *m_cartaoAutovenda = nullptr;
    QCheckBox *m_avAtivo = nullptr;
    QLineEdit *m_avMatricula = nullptr;
    QLabel *m_avEstado = nullptr;
    QLabel *m_avResumo = nullptr;
    QCheckBox *m_avBloqSemGt = nullptr;
    QCheckBox *m_avBloqStock = nullptr;
    QTimer *m_avTimer = nullptr;
};
