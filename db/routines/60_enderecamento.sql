-- Moves one loose box to another chamber (and address): the box row changes and its
-- addressing history gets a new open entry, the previous one closed. Under the box's lock
-- the box must still be in stock (not shipped, not cancelled) and, with p_id_camara_origem,
-- still in the origin chamber; the address must belong to the destination chamber and not
-- be blocked. Refusals carry SQLSTATE 'TV001'.
DROP FUNCTION IF EXISTS tavro_pcp.pkg_enderecamento_caixa__transferir_caixa_camara_end(numeric, numeric, numeric);
CREATE OR REPLACE FUNCTION tavro_pcp.pkg_enderecamento_caixa__transferir_caixa_camara_end(
    p_id_camara_destino numeric, p_id_lote_entrada numeric, p_id_endereco numeric, p_id_camara_origem numeric DEFAULT NULL)
RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    v_caixa    tavro_pcp.lote_entrada%ROWTYPE;
    v_camara   integer;
    v_endereco tavro_mat.endereco_almoxarifado%ROWTYPE;
BEGIN
    SELECT * INTO v_caixa FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada::bigint FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Caixa % não encontrada!', p_id_lote_entrada USING ERRCODE = 'TV001';
    END IF;
    IF v_caixa.expedido = 1 THEN
        RAISE EXCEPTION 'A caixa % foi expedida e não pode ser transferida.', v_caixa.numero_caixa USING ERRCODE = 'TV001';
    END IF;
    IF coalesce(v_caixa.cancelado, 0) = 1 THEN
        RAISE EXCEPTION 'A caixa % foi cancelada e não pode ser transferida.', v_caixa.numero_caixa USING ERRCODE = 'TV001';
    END IF;
    IF p_id_camara_origem IS NOT NULL THEN
        v_camara := coalesce(v_caixa.id_camara, (SELECT e.id_camara FROM tavro_mat.endereco_almoxarifado e
                                                  WHERE e.id_endereco_almoxarifado = v_caixa.id_endereco_almoxarifado));
        IF v_camara IS DISTINCT FROM p_id_camara_origem::integer THEN
            RAISE EXCEPTION 'A caixa % não está mais na Câmara de Origem: foi movida por outra estação.', v_caixa.numero_caixa
                USING ERRCODE = 'TV001';
        END IF;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM tavro_mat.camara WHERE id_camara = p_id_camara_destino::integer AND ativo = 1) THEN
        RAISE EXCEPTION 'Câmara de destino % inexistente ou inativa!', p_id_camara_destino USING ERRCODE = 'TV001';
    END IF;
    IF p_id_endereco IS NOT NULL THEN
        SELECT * INTO v_endereco FROM tavro_mat.endereco_almoxarifado
         WHERE id_endereco_almoxarifado = p_id_endereco::bigint FOR SHARE;
        IF NOT FOUND OR v_endereco.id_camara IS DISTINCT FROM p_id_camara_destino::integer THEN
            RAISE EXCEPTION 'O Endereço informado não pertence à Câmara de Destino!' USING ERRCODE = 'TV001';
        END IF;
        IF v_endereco.situacao = 'B' THEN
            RAISE EXCEPTION 'Endereço não pode ser utilizado porque ele está bloqueado pelo Motivo: "%" !',
                coalesce((SELECT m.descricao
                            FROM tavro_mat.historico_bloqueio_endereco h
                            LEFT JOIN tavro_mat.motivo_bloqueio_endereco m
                                   ON m.id_motivo_bloqueio_endereco = h.id_motivo_bloqueio_endereco
                           WHERE h.id_endereco_almoxarifado = v_endereco.id_endereco_almoxarifado AND h.tipo = 'B'
                           ORDER BY h.data DESC, h.id_historico_bloqueio_endereco DESC LIMIT 1), '')
                USING ERRCODE = 'TV001';
        END IF;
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
