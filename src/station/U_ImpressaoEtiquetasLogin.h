#pragma once
// The weighing station's login: the operator (the session's login user) types his
// password, picks the production line, the process of a line with stages and the
// printer port; OK checks the password, the line and the active production order
// and opens the station. The form keeps the station's working context.
#include "C_Login.h"
#include "ContextoEstacao.h"

#include <QPointer>
#include <QSqlRecord>
#include <functional>
#include <vector>

namespace Ui {
class TF_ImpressaoEtiquetasLogin;
}
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;

class TF_ImpressaoEtiquetasLogin : public TCF_Login {
    Q_OBJECT
public:
    explicit TF_ImpressaoEtiquetasLogin(QWidget* parent = nullptr);
    ~TF_ImpressaoEtiquetasLogin() override;

    // What the station reads for its whole life.
    const ContextoEstacao& Contexto() const { return m_contexto; }
    // The operator's lines (by description) and the processes of the current line.
    const std::vector<QSqlRecord>& Linhas() const { return m_linhas; }
    const std::vector<QSqlRecord>& Processos() const { return m_processos; }
    // Makes a listed line (or process) the current one, as choosing it in the list does.
    bool SelecionaLinha(int id_linha_producao);
    bool SelecionaProcesso(int id_processo);

    QLineEdit* Edit1() const;
    QLineEdit* Edit2() const;
    QComboBox* DBLookupComboBox2() const;
    QComboBox* cmbProcessos() const;
    QComboBox* ComboBox1() const;
    QLabel* lblProcessos() const;
    QMenu* PopupMenu1() const { return m_popup; }

    // Key of the session list that carries the line types the operator may label.
    // Key 0 is the pallet window's working list: the login never touches it.
    static constexpr int ChaveTiposLinha = 61;

    static inline const QString MensagemSemPermissao = QStringLiteral("O Usuário sem permissão para esta operação ! ");

public slots:
    void SpeedButton2Click() override; // OK: checks and opens the station
    void reject() override;            // Esc and the window's close button cancel

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    void FormShow();
    void FormActivate();
    void LinhaEscolhida(int indice);
    void ConfiguraProcessos();
    bool BuscaLocalProducao();
    bool UtilizaProducaoPorLocal();
    void VerificaLinhasUsuario();
    void VerificaOrdemAtiva();
    void AbreDireitosUsuarioEstorno();
    void AtualizaContexto();

    Ui::TF_ImpressaoEtiquetasLogin* ui;
    QMenu* m_popup;
    ContextoEstacao m_contexto;
    std::vector<QSqlRecord> m_linhas;
    std::vector<QSqlRecord> m_processos;
    int m_linhaAtual = -1;    // current row of the line list; -1 while it is empty
    int m_processoAtual = -1; // current row of the process list
    bool m_mostrado = false;
    bool m_emOk = false;
};

extern QPointer<TF_ImpressaoEtiquetasLogin> F_ImpressaoEtiquetasLogin;

// Shows the station's login modally; one login at a time (a second call brings the
// open one to the front).
void AbreLoginEstacao(QWidget* pai = nullptr);

// What a successful login opens: the station window, modally, one at a time; the
// login stays behind it and closes when the station ends.
void AbreEstacao(TF_ImpressaoEtiquetasLogin* login);
// Replaces what a successful login opens (the login's own tests); empty: the station.
void DefineAberturaEstacao(std::function<void(TF_ImpressaoEtiquetasLogin*)> abertura);
