-- Reasons of second copies and of reversals of the demo plant.
INSERT INTO tavro_pcp.motivo_segunda_via (id_motivo_segunda_via, descricao) VALUES
    (1, 'Etiqueta danificada'), (2, 'Etiqueta ilegível'), (3, 'Embalagem trocada')
    ON CONFLICT DO NOTHING;
INSERT INTO tavro_pcp.motivo_estorno (id_motivo_estorno, descricao) VALUES
    (1, 'Peso incorreto'), (2, 'Produto trocado')
    ON CONFLICT DO NOTHING;
