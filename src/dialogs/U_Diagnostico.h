#pragma once
// A small window of the pallet window's context menu (Ctrl+Shift+D) from which an
// administrator opens each shared dialog of the module to check it on a station.
#include "C_Form5.h"

namespace Ui {
class TF_Diagnostico;
}

class TF_Diagnostico : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_Diagnostico(QWidget* parent = nullptr);
    ~TF_Diagnostico() override;

private:
    Ui::TF_Diagnostico* ui;
};

void AbrirDiagnostico(QWidget* dono);
