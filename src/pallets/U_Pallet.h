#pragma once
// The pallet maintenance window "Manutenção Pallet", hub of the module.
#include "C_Form5.h"

#include <QPointer>

namespace Ui { class TF_Pallet; }

class TF_Pallet : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_Pallet(QWidget* parent = nullptr);
    ~TF_Pallet() override;

    // Clears the serial reader's buffers, so that readings made while a message
    // was up are dropped.
    virtual void ReiniciaLeituraPorta();

private:
    Ui::TF_Pallet* ui;
};

// The newest pallet window.
extern QPointer<TF_Pallet> F_Pallet;
