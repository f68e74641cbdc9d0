-- Company parameters of production.
CREATE TABLE tavro_pcp.parametros (
    codigo_empresa integer PRIMARY KEY REFERENCES tavro_fis.empresa,
    mensagem_automatica integer DEFAULT 1
);
