// The generated form code comes first: its setupUi argument is named like the
// module-wide instance declared in the form's header.
#include "ui_U_Pallet.h"

#include "U_Pallet.h"

#include "U_Diagnostico.h"
#include "U_ImpressaoEtiquetasMensagem.h"

#include <QAction>

QPointer<TF_Pallet> F_Pallet;

TF_Pallet::TF_Pallet(QWidget* parent)
    : TF_Single_Form5(parent), ui(new Ui::TF_Pallet)
{
    MontarTela(ui);
    ReiniciaLeituraPallet = [] {
        if (F_Pallet)
            F_Pallet->ReiniciaLeituraPorta();
    };
    auto* diagnostico = new QAction(QStringLiteral("Diálogos do módulo..."), this);
    diagnostico->setObjectName(QStringLiteral("Diagnostico1"));
    diagnostico->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+D")));
    addAction(diagnostico);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(diagnostico, &QAction::triggered, this, [this] { AbrirDiagnostico(this); });
}

TF_Pallet::~TF_Pallet() { delete ui; }

void TF_Pallet::ReiniciaLeituraPorta() {}
