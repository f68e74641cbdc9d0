#pragma once
// Base forms: the white tool bar across the top (Panel_ToolBar, Panel_TopToolBar,
// ToolBar1, Bevel_Panel), Enter moving from field to field, exit steps of fields.
// A derived form lays its own content out in a Designer file applied with
// MontarTela(ui): the content's top widget name and title become the form's, and
// the buttons of its child "BarraFerramentas" move into the tool bar.
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>

class QFrame;
class QToolBar;
class QToolButton;
class QAbstractItemView;

namespace tavro {

// A control that may refuse to be left (a value out of its range): its exit step
// does not run then, and the focus stays.
class ValidaSaida {
public:
    virtual ~ValidaSaida() = default;
    virtual bool PodeSair() const = 0;
};

// How Enter behaves: single windows and OK/Cancel dialogs differ in three cases.
enum class ModoEnter { Janela, Filtro };

// The behaviour every base form shares; a child object of the form. A control with
// the property "teclaEnterPropria" set handles Enter itself.
class ComportamentoForm : public QObject {
    Q_OBJECT
public:
    ComportamentoForm(QWidget* form, ModoEnter modo);

    // Runs `passo` when `campo` loses the focus (inside the handler guard). A step
    // that fails keeps the focus in the field.
    void RegistraSaida(QWidget* campo, std::function<void()> passo);
    // Runs the exit step of the focused field by taking the focus away; false when
    // the field refused to be left.
    bool SairDoCampoAtual();

    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    bool teclaEnter(QWidget* alvo);
    void proximoControle();
    QWidget* m_form;
    ModoEnter m_modo;
    std::vector<std::pair<QPointer<QWidget>, std::function<void()>>> m_saidas;
    bool m_falhaSaida = false;
    bool m_emSaida = false;
};

struct Moldura {
    QFrame* Panel_ToolBar = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QWidget* Conteudo = nullptr;
};
// Builds the tool bar and an empty content area on `form`.
Moldura MontarMoldura(QWidget* form, bool filtro);
// Adds a flat tool-bar button (bold navy text).
QToolButton* AdicionaBotao(QToolBar* barra, const QString& nome, const QString& texto, const QString& dica = {});
// Shows or hides a button of a tool bar (a tool bar shows its widgets through actions).
void MostraBotao(QToolBar* barra, QWidget* botao, bool visivel);
// Moves the content's name, title, size and tool-bar buttons to the form.
void AdotarConteudo(QWidget* form, const Moldura& m);
// Lays a Designer form out in the content area and adopts it (see above).
template <typename Ui> void AplicarTela(QWidget* form, const Moldura& m, Ui* ui)
{
    m.Conteudo->setObjectName(QString()); // setupUi names the form's content
    ui->setupUi(m.Conteudo);
    AdotarConteudo(form, m);
}

} // namespace tavro

class TF_Global_Form5 : public QWidget {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* parent = nullptr, tavro::ModoEnter modo = tavro::ModoEnter::Janela);

    QToolBar* ToolBar1() const { return m_moldura.ToolBar1; }
    QWidget* Conteudo() const { return m_moldura.Conteudo; }
    QToolButton* AdicionaBotao(const QString& nome, const QString& texto, const QString& dica = {});
    void RegistraSaida(QWidget* campo, std::function<void()> passo)
    {
        m_comportamento->RegistraSaida(campo, std::move(passo));
    }
    bool SairDoCampoAtual() { return m_comportamento->SairDoCampoAtual(); }

protected:
    template <typename Ui> void MontarTela(Ui* ui) { tavro::AplicarTela(this, m_moldura, ui); }

private:
    tavro::Moldura m_moldura;
    tavro::ComportamentoForm* m_comportamento;
};
