// The generated form code comes first: its setupUi argument is named like the
// module-wide instance declared in the form's header.
#include "ui_U_Pallet.h"

#include "U_Pallet.h"

QPointer<TF_Pallet> F_Pallet;

TF_Pallet::TF_Pallet(QWidget* parent)
    : QWidget(parent), ui(new Ui::TF_Pallet)
{
    ui->setupUi(this);
}

TF_Pallet::~TF_Pallet() { delete ui; }
