/*
 * Feeds the readings of a barcode reader to a window's handler. A serial packet passes from the
 * reader's signal through LigaLeitor, and typed text passes from a field through CampoLeitor; both
 * end in guarda, which turns errors into messages. During a reading further input is held off, by
 * a suspension for the serial reader and by a flag and read-only mode for the field. FocoNoLeitor
 * then brings the focus back to the field, waiting for the window's activation if needed.
 */
#include "LeitorJanela.h"

#include "LeitorSerial.h"
#include "Modal.h"
#include "U_ConfiguraPorta.h"
#include "U_Erro.h"
#include "U_RotinaBalanca.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>

namespace tavro::leitura {

SuspensaoLeitor::SuspensaoLeitor(LeitorSerial* leitor) : m_leitor(leitor)
{
    if (m_leitor)
        m_leitor->suspender();
}

// The reader may be destroyed during the suspension; the QPointer is then null and nothing is
// resumed.
SuspensaoLeitor::~SuspensaoLeitor()
{
    if (m_leitor)
        m_leitor->retomar();
}

void LigaLeitor(LeitorSerial* leitor, QObject* contexto, std::function<void(const QString&)> tratar)
{
    auto* janela = qobject_cast<QWidget*>(contexto);
    QObject::connect(leitor, &LeitorSerial::pacote, contexto,
                     [leitor, janela, tratar = std::move(tratar)](const QString& texto) {
                         // A message or another window is up over the reader's window: the reading is dropped.
                         const QWidget* modal = QApplication::activeModalWidget();
                         // The reader's own window may itself be modal, and its readings still
                         // pass; a context that is not a widget skips this test.
                         if (janela && modal && modal != janela->window())
                             return;
                         // Created outside guarda, so the error window that guarda shows is also
                         // covered by the suspension.
                         const SuspensaoLeitor suspensao(leitor);
                         tavro::guarda([&] { tratar(texto); });
                     });
}

namespace {

// Gives the focus to the field when its window becomes active again, once.
class FocoAoAtivar : public QObject {
public:
    FocoAoAtivar(QLineEdit* campo, QWidget* janela) : QObject(janela), m_campo(campo)
    {
        // The class has no Q_OBJECT, so FocoNoLeitor finds it among the window's children by this
        // name.
        setObjectName(QStringLiteral("FocoAoAtivar"));
        janela->installEventFilter(this);
    }
    void trocarCampo(QLineEdit* campo) { m_campo = campo; }
    bool eventFilter(QObject* alvo, QEvent* e) override
    {
        if (e->type() == QEvent::WindowActivate) {
            static_cast<QWidget*>(alvo)->removeEventFilter(this);
            // After the window's own focus restoring.
            QTimer::singleShot(0, m_campo, [c = m_campo] {
                if (c && c->isVisible() && c->isEnabled() && c->window()->isActiveWindow())
                    c->setFocus(Qt::OtherFocusReason);
            });
            // Deferred because this object's own event filter is still running.
            deleteLater();
        }
        return QObject::eventFilter(alvo, e);
    }

private:
    QPointer<QLineEdit> m_campo;
};

// Reads the keyboard reader's field on Enter and when the focus leaves it.
class CampoLeitor : public QObject {
public:
    CampoLeitor(QLineEdit* campo, std::function<void(const QString&)> tratar, AposLeitura apos)
        : QObject(campo), m_campo(campo), m_tratar(std::move(tratar)), m_apos(apos)
    {
        campo->setProperty("teclaEnterPropria", true);
        campo->installEventFilter(this);
        connect(campo, &QLineEdit::returnPressed, this, &CampoLeitor::ler);
    }

    bool eventFilter(QObject* alvo, QEvent* e) override
    {
        if (alvo == m_campo && e->type() == QEvent::FocusOut) {
            // Another window (a message, a menu) taking the focus is not leaving the field.
            const Qt::FocusReason razao = static_cast<QFocusEvent*>(e)->reason();
            // isModified is true only after typing, so text set by the program is not taken as a
            // reading.
            if (razao != Qt::ActiveWindowFocusReason && razao != Qt::PopupFocusReason && m_campo->isVisible() &&
                m_campo->isModified())
                QTimer::singleShot(0, this, &CampoLeitor::ler); // once the focus has moved
        }
        return QObject::eventFilter(alvo, e);
    }

    void ler()
    {
        // The handler may run a modal loop in which Enter or a focus change calls this again.
        if (m_lendo)
            return;
        const QString texto = m_campo->text().trimmed();
        if (texto.isEmpty())
            return;
        m_lendo = true;
        m_campo->setReadOnly(true);
        struct Fim {
            CampoLeitor* c;
            ~Fim()
            {
                c->m_campo->setReadOnly(false);
                if (c->m_apos == AposLeitura::Limpar)
                    c->m_campo->clear();
                else
                    c->m_campo->selectAll();
                // Otherwise text kept selected would still count as typed, and leaving the field
                // would read the same label twice.
                c->m_campo->setModified(false);
                c->m_lendo = false;
                FocoNoLeitor(c->m_campo);
            }
        } fim{this};
        tavro::guarda([&] { m_tratar(texto); });
    }

private:
    QLineEdit* m_campo;
    std::function<void(const QString&)> m_tratar;
    AposLeitura m_apos;
    bool m_lendo = false;
};

void AplicaTextosPacote(LeitorSerial* leitor, const TParametrizacaoPeriferico& p)
{
    leitor->divisor().inicio = p.Parametrizado ? p.StringInicioLeitor : QString();
    // Both an unconfigured station and an empty end text give CR LF as the end.
    leitor->divisor().fim =
        p.Parametrizado && !p.StringFimLeitor.isEmpty() ? p.StringFimLeitor : QStringLiteral("\r\n");
}

} // namespace

void LigaCampoLeitor(QLineEdit* campo, std::function<void(const QString&)> tratar, AposLeitura apos)
{
    new CampoLeitor(campo, std::move(tratar), apos);
}

void FocoNoLeitor(QLineEdit* campo)
{
    if (!campo || !campo->isVisible() || !campo->isEnabled())
        return;
    campo->setFocus(Qt::OtherFocusReason);
    QWidget* janela = campo->window();
    if (janela->isActiveWindow())
        return;
    // One waiting object serves the window: with two calls before the activation, the later field
    // gets the focus.
    if (auto* f = janela->findChild<FocoAoAtivar*>(QStringLiteral("FocoAoAtivar"), Qt::FindDirectChildrenOnly))
        f->trocarCampo(campo);
    else
        new FocoAoAtivar(campo, janela);
}

bool AbreLeitorJanela(LeitorSerial* leitor, const TParametrizacaoPeriferico& p)
{
    leitor->fechar();
    AplicaTextosPacote(leitor, p);
    const QString ini = QDir(PastaLocalModulo()).filePath(QStringLiteral("PORT.INI"));
    // The presence of the section's Port key decides between the remembered settings and the
    // station's.
    if (QSettings(ini, QSettings::IniFormat)
            .contains(SecaoConfiguracaoPorta(leitor->porta()) + QStringLiteral("/Port"))) {
        CarregaConfiguracaoPorta(leitor->porta(), PastaLocalModulo(), QStringLiteral("PORT.INI"));
        return leitor->abrir();
    }
    if (!ConfiguraLeitorSerial(leitor->porta(), p, &leitor->divisor()))
        return false;
    // Closed so that the reader opens the port itself, as in the branch above.
    leitor->porta()->close();
    return leitor->abrir();
}

void ConfiguraLeitorJanela(QWidget* janela, LeitorSerial* leitor, bool gravar)
{
    leitor->fechar();
    TF_ConfiguraPorta d(leitor->porta(), janela);
    // The result is not needed: Cancel leaves the port's settings as they were, and the port is
    // reopened either way.
    tavro::modal::exec(&d);
    if (gravar)
        GravaConfiguracaoPorta(leitor->porta(), PastaLocalModulo(), QStringLiteral("PORT.INI"));
    leitor->abrir();
    leitor->reiniciar();
}

} // namespace tavro::leitura
