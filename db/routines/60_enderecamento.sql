-- Moves one loose box to another chamber (and address): the box row changes and its
-- addressing history gets a new open entry, the previous one closed.
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_enderecamento_caixa__transferir_caixa_camara_end(
    p_id_camara_destino numeric, p_id_lote_entrada numeric, p_id_endereco numeric) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM 1 FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada::bigint FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Caixa % não encontrada!', p_id_lote_entrada;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM tavro_mat.camara WHERE id_camara = p_id_camara_destino::integer AND ativo = 1) THEN
        RAISE EXCEPTION 'Câmara de destino % inexistente ou inativa!', p_id_camara_destino;
    END IF;
    UPDATE tavro_pcp.enderecamento_caixa SET data_saida = localtimestamp(0)
     WHERE id_lote_entrada = p_id_lote_entrada::bigint AND data_saida IS NULL;
    UPDATE tavro_pcp.lote_entrada SET id_camara = p_id_camara_destino::integer, id_endereco_almoxarifado = p_id_endereco::bigint
     WHERE id_lote_entrada = p_id_lote_entrada::bigint;
    INSERT INTO tavro_pcp.enderecamento_caixa (id_lote_entrada, id_camara, id_endereco_almoxarifado)
    VALUES (p_id_lote_entrada::bigint, p_id_camara_destino::integer, p_id_endereco::bigint);
END $$;

-- The origin text of a slaughter lot: farm, lot and town as far as they are known.
CREATE OR REPLACE FUNCTION tavro_pec.pkg_lote_abate__propriedade_rural_lote_cidade(p_id_lote_abate numeric) RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT coalesce((SELECT concat_ws(' - ', la.propriedade_rural, 'Lote ' || la.id_lote_abate, la.cidade)
                       FROM tavro_pec.lote_abate la WHERE la.id_lote_abate = p_id_lote_abate::bigint),
                    'Lote de abate ' || p_id_lote_abate::bigint)
$$;
