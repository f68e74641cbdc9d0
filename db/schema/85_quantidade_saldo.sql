-- Multiple labels of one weighing and the production balance of the station's product.

-- The company's largest number of labels in one multiple-label run (0: no limit).
ALTER TABLE tavro_pcp.parametros
    ADD COLUMN IF NOT EXISTS quantidade_max_etiq_multipla integer DEFAULT 0;

-- A production order may belong to a contract, and a contract to a client.
ALTER TABLE tavro_pcp.contrato
    ADD COLUMN IF NOT EXISTS codigo_cliente integer REFERENCES tavro_fin.cliente;
ALTER TABLE tavro_pcp.tabela_pcp
    ADD COLUMN IF NOT EXISTS id_contrato integer REFERENCES tavro_pcp.contrato;

-- What the balance window reads every two seconds: the production boxes of an order
-- item (their count, or their weight), from the index alone.
CREATE INDEX IF NOT EXISTS lote_entrada_item_producao
    ON tavro_pcp.lote_entrada (id_item_tabela_pcp, sequencial_produto, id_tabela_pcp) INCLUDE (peso)
    WHERE producao = 1;
