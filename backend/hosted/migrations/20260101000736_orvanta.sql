-- Orvanta: the app's schema for a new hosted project, written by scripts/hosted-bundle from the
-- local migrations up to 736. Apply it to an empty project (the service's own schemas stay as they are).
-- from 001_roles_and_auth.sql b2f48873af7d4835c3aba74e729afb2858e87b2497a427d22f40d014eda1f54d
-- from 002_accounts.sql 5c02fd5e0ff0118ba496ca5c8465d6888c1950888b50987cdf810755bcea46fc
-- from 003_referrals.sql 1df6de6de466a944a53f5196df765089a8414ae1d46f098145f54213a64d6a2e
-- from 004_logs_and_versions.sql ca72d11c2270e23534893408bb2685ee3bad6afb7ec5f5e5f24fa9478b784418
-- from 005_streaks.sql c5c382cd5915479b51aaa598dce8ef591e6f28fac9b26f347ceac5592dcc1281
-- from 006_auth_service.sql c2cd732400c215218501dbd149eb1f5b714a5103d2c29af0eba9b2c60bda45f4
-- from 007_realtime.sql f090d7fd237f2ac2f749c84546bb9c5efcd43999828b302388b3b4c5e7466d62
-- from 008_staff.sql 38c50f6c7c9326f2dc08e3febf72e2358127b3487668f8ab5264529dcdabd28a
-- from 009_signals.sql 3f458bf1958fd459be1761151f1b9a8f9b70557660ee51085676bb164906066f
-- from 010_storage.sql 38b84a4c8a3578f53aebe1a0a7f5b577800adc7a26bd607c758fe0dd9bc4c5de
-- from 011_functions.sql 4ea41cfeb67467fcf03aa6d2eb1fad900c2636ec6d9bfaacc709cbb77edb0113
-- from 012_member_id_collisions.sql ba98fe0cbc2d1dd13526276b6ceb2803a8aede1c86330b63265f82e9199ba5c4
-- from 013_admin_user_ids.sql 15d14c4c21dc38ea0d0b99173fea1de9cc99fdfb58c1db58e9f30135ac9fb4cf
-- from 014_signals_readers.sql 14b4214961fa622b7234eeda7cd5147b0328477dbb7969c53afa25d8ec035bd5
-- from 040_log_rate_limits.sql 162a67ce12d09effe83671afef6fbdf1446573eb2e9ccb7a63262f5c3ad30490
-- from 041_quiz_leaderboard.sql 63f29834982e5be2ec86d5d7221b73b83a3bf35348431fa23d7f8edd9f14dcc2
-- from 050_sign_in_functions.sql a43d1ef4137543494361eed68159a8fff72a98fd76b6efa27041ecb6550754ac
-- from 051_upload_avatar.sql 918f1341114d06f9a3782fcacf0932258e2683465ef283ab5aa9c467e6c8c8db
-- from 060_referral_attribution.sql c6c8dbae9819a4f92e14f15ca342a75e8bc006d8a7b97834b3459904242b7760
-- from 061_password_reset_otp.sql 43d6d822b7e1cf9fdcb377b45560acdf3ed76fa64efc12a25f7da35e36ff12fb
-- from 070_function_privileges.sql dcdc74bf31576af20566aea34977f86209fefe51f957741b307f9b40807cdcf4
-- from 071_log_rate_limit_status.sql 99e1160b6a87d688fb7b24362d311c6a45c24a9442e8fc8e7a1605d078be73c6
-- from 072_deleted_accounts.sql 2922fb79bdf957b6c4a8d723b7fbad9ee5c5d12df02245bdd35ba82fba956897
-- from 073_caller_rate_limits.sql 321cd026b6dbe07fef294ca1ee83cb36bd40e427d9c7f05c1091d5c4c64e76ee
-- from 074_email_change.sql dbb6f676a9d6e1077b7d3458190db144b35078e3a5791ee835eeebd24563c64a
-- from 075_refresh_reuse_interval.sql 86f19f79c4ce6194cee55bdbbbfddf06e568a0da17976f56f78fcf9a3cb6d5f5
-- from 085_realtime_visibility.sql 5121079755dd5839919abf87fa146816abda3d4a262f5c55e3bb154d3379fd07
-- from 100_signal_records.sql bde6feb40b2ed7414eb32f06f8d0d33786b54ac74c47c80627822154bb0a4be5
-- from 110_community_profiles.sql 6711d1a669504a07c1a9b749310b40d9629f360660fbe935c58ec05436b40667
-- from 111_chat.sql aad1ceb33ee49659d1be32fc4dea1c48ae1460ffd33c38de548fb7468a7c6802
-- from 112_chat_moderation.sql ba6a0d3b8d70f0884c2e77b883eeb0585cb0b592f81c8cf4388f63572d86296e
-- from 130_market_calendar.sql 91f77adae8d9dbb54f4e74b30d59bc026bab3e3c691c0f5d680c1e72accb29e1
-- from 140_trading_journal.sql 4efecb53842c2918e9dc03a2e4f6a7e12f69ec002ec6e6cffbe3688f5e336468
-- from 150_masterclass_progress.sql c3a2a608bbadd10c2a304603ffa7f337c6bef287a231662ff3b66ac27ce118db
-- from 160_question_quiz.sql 362d2fcafe7aabdbbcb22dce4b9e68a285ddf3191e3d20933f780abe01194801
-- from 180_trader_analyses.sql a767660fc98d51156ea54d4eede312e1eb61cb0ac9b47b4cfd8fa6b772a8147a
-- from 200_chat_images_and_events.sql 3aa74f1007116f3563ce5add06028c54d5095d828278b53ffa30a6f29c6f8b06
-- from 210_chat_room_rules.sql d070ad09a2bfe9b3599b682b3b1202199c3316860277e8c6b5d9788faa20057e
-- from 220_trading_rooms.sql f1680853547dfc88b27f8fa962132a1425d5f9bbf40c83943ea2142bf8da9cf8
-- from 230_newsroom.sql 4dbb8f54f4774234ecec80f79d2b17afea62ba6fc29f24f117066d306b45f002
-- from 240_market_overview_and_odds.sql 9a4e229e0d60130635431b31065079a83a4023d9594318352439ab07fe967608
-- from 241_scheduled_meetings.sql 96e04a9b54163ae1e4026c83eb06ee1de34932ddff021c0629a92d35c2715cfb
-- from 250_social_home.sql a010df58d6ca02707dd280a1d1e2ad3e2b367a242b338b7f78e7af4ff09e042c
-- from 260_trader_hubs.sql 66991426c5e570f7325cf067f52a558cdf70e7afebbce92d35d2a197566ad7c9
-- from 280_realtime_visibility_keys.sql 8d6f97534770be7705c0a8658a3404bb1289ef2e5b05b6b07c0d931a1c0f821e
-- from 310_notifications_outbox.sql 9d0b3c15a4dbf860ae5d4943c5e8e25cc9051f2d9878eb92dcc75058d874efcc
-- from 320_own_referral_code.sql 9030d0da432e31e85ec00ecd98d4f49eacc8e9c56047c780be604434f27ac54a
-- from 350_push_registration.sql f963b72d3d2fb43515c95ec144168ac214007466396f7b86cacd215b05997215
-- from 360_account_delete.sql 79135426899ccf151fdebc119066b3205561fa5e835c405ea05c00300479240e
-- from 380_narrow_reads.sql e9336c65ba0d749b698cf8cf03cc87fcab3e857374260bab3ddbedc34f333736
-- from 381_write_rules.sql c2813eb73e0b7922cf7927f60a0cf9e44f2b456b25cc44dd10ff7bc7312e1f3d
-- from 382_nickname_case.sql 33872b26cf8438a8bcac7158c9bbc84d617753d0241acd6ae009ea77cf2992ae
-- from 383_quiz_totals.sql 2b0e9f2ef14d1bc4cc9649ac0bf9128df37c36db11f8406ddb351a880c125c32
-- from 430_back_office_roles.sql f4d85d8d9aa26a1ba1885269c2735d29959b73b38880eff6c7537a29fb672deb
-- from 470_analysis_publication_time.sql b2a77f55ae2561c71559638d33faa77a42c59e9bd2ed19db1ecb945715798182
-- from 480_orderflow_history.sql 920460cfdd2be80d4e2bed7918d35ca09541605ad93b841ec1b56dfb202fa86e
-- from 490_meeting_calendar_managers.sql cd5f6effa95037e092203d84bd93714ba292b088a64425b93e0bf80d23047663
-- from 495_practice_module_lessons.sql f9c78f23447b7c7e3833acdd6b5d3cfc87523b5db641132355a9df2d5958ec06
-- from 500_reaction_rooms.sql c6f4d269a60b914f36605f89da8276241609bcb7e1e2784f4fa1ad913c7cf459
-- from 510_moderation_reports_live_and_unblock.sql 5059b65a3a24df0cadce039ab07379216c6053ee0513186455ec564a0e3eab54
-- from 511_manual_notifications.sql 75b49003044dd2cec049dfc0c041c23803572a9bea03958110f509b7d1a4d9dd
-- from 520_affiliate_panel.sql e8fd2fbdbd8cfd5c97aebb38b33ccf441be947a1500cebb2cb00ff7be7782580
-- from 530_growth_dashboard.sql 2ee1a8e9dd03141c0d7b90414c7a091d51a84ec2b27c427852994cc3fd1d39a7
-- from 535_analysis_module_lessons.sql dd8a396521118eae3db43d1e9baf6a592addba7a2f5e62851c985418ac695ce3
-- from 540_account_restore_and_user_list.sql 599a9b3adb2aa074a727906ca73226d52d416bc5d244be83e1aedcab13542b94
-- from 550_practice_and_rsi_lessons.sql 5925560bb0ac7f61b09fa2c86dfa4c5760e465ca7256ee44ce7fcde6540c5fa9
-- from 560_manager_referrals.sql 1f3359dae0b15699ba0e311d9b551f04f26500bb6c22d20d52e72eeef8f13f14
-- from 561_broker_highlight.sql 20c08169a3a178e8ca101d00dfca6854996fff1e6b67501a76b76d35d87edd84
-- from 570_market_structure_and_levels_lessons.sql b7ad840279896f037b44927c39705f653776d76bb38de980d382c7fa074a90af
-- from 580_analysis_modules_5_6_lessons.sql 574773a6d1288402caa5a8f20bc170dba774afc128f6400cfb5fd071717be611
-- from 590_practice_and_macro_calendar_lessons.sql 73bfb1d06ae012c9380069e2d7f91d6ae8d2f6546105a00d2690b0458eec4393
-- from 600_decision_and_position_lessons.sql 5c1a0a291eddfb2d9313464d8bb5482e22f6ebe9e6fe9b976088aa090786ba25
-- from 610_bad_trading_to_practice_mistakes_lessons.sql 1cea1c35ed0bf25489c53dab79c6e3e4d5641819216417f9dc6c087e2eeddd54
-- from 620_inner_language_to_final_lessons.sql 45fb3eb63c3b0420afabf1c7f627792a23d71304bf7e026d5ef8ddedd77ad7c5
-- from 630_setup_volume_and_meta_lessons.sql d645ef37505ee39fc288158820a52ffe8c3d60623d331fae22492d8297638f36
-- from 640_supplementary_module_lessons.sql 628901edd77e597df295c89ce7d73e322aefaddac16c5116ceeb0815c39be932
-- from 650_staff_lists_by_account.sql 88c74e990e51ad191e91b1c669014360b934c144466bfccb4400a986f6fb0ae7
-- from 651_chat_reports_from_the_message.sql fc603f3a55e05926044d384e1ed4980218c4e0174e5c06a600890fa4d07ca01c
-- from 652_staff_account_reads.sql 45b3f1754e9f71a816474022fc0cf4907082bba2d31ffc7d2d1552357d498da4
-- from 653_back_office_functions_by_verified_caller.sql 32d7fd333ccad75b0791936d6b9e5c464c466665294ab7af30566a9b9f50ed67
-- from 654_app_errors_name_the_caller.sql 7470a6d74156a8bae1ac9785423a21798b5e0f8de63aafd42a8e69a870b0a456
-- from 655_app_version_download_hosts.sql 1ee2ec9d60fbef03fda7f81bf4f79285782c1814199d6d8f0fdc64f4931f661b
-- from 656_account_look_ups.sql 28090bec61eee9103096aa9ac62d37b418a68cba3b6b0737de565835e30cc2f8
-- from 720_server_function_entry.sql 87ee75092f47bd1c2b1549bee50628f13311678dbddd4ba92a149fa6f5e6234c
-- from 721_app_owned_limits_and_token_hashes.sql 9edb1853e500b193b21ae2375d01f2697195e1be15dd3744ee38c949a1059f69
-- from 730_auth_email_look_up_by_the_auth_interface.sql 8dce2527ca24386c7f4894e4f265f642f2461bf0d1fda9db304477f30a239d12
-- from 731_account_delete_sessions_by_the_platform.sql 3e5bf876441f47906653f2edd3ef28f48b7e7ac23e32e9291bf27d3e35a75284
-- from 732_account_repair_by_the_admin_interface.sql 010435191ce8f36ffc56c53a5eced77b8099839b93a0d5f39544c6348c3db0dd
-- from 733_account_restore_by_the_admin_interface.sql f510bb633c51f7c19a851b38d98cc1ac783971007cdbd1f9f4ef708dbb288d9e
-- from 734_device_sign_in_session_by_the_auth_interface.sql 4fd6b345970edefef22826bd8905886ce6a98381f1be34a9e2166e22a26bd047
-- from 735_avatar_upload_by_the_storage_interface.sql b0984b8c86d864c04e7362084b3f8e9c4900faa5c965d8c6fa79963e2b946c81
-- from 736_password_reset_by_the_auth_interface.sql 216a77c8bf5087e44d7648c3f5ca22d8d3aaac0dd303c4253079330b8d18675b

--
-- PostgreSQL database dump
--


-- Dumped from database version 15.18 (Debian 15.18-0+deb12u1)
-- Dumped by pg_dump version 15.18 (Debian 15.18-0+deb12u1)

SET statement_timeout = 0;
SET lock_timeout = 0;
SET idle_in_transaction_session_timeout = 0;
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SELECT pg_catalog.set_config('search_path', '', false);
SET check_function_bodies = false;
SET xmloption = content;
SET client_min_messages = warning;
SET row_security = off;

--
-- Name: app_private; Type: SCHEMA; Schema: -; Owner: -
--

CREATE SCHEMA app_private;


--
-- Name: functions; Type: SCHEMA; Schema: -; Owner: -
--

CREATE SCHEMA functions;


--
-- Name: account_deleted(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.account_deleted(p_user_id uuid) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select p_user_id is not null
       and exists (select 1 from public.users_auth a
                    where a.id = p_user_id and (a.deleted_at is not null or upper(a.status) = 'DELETED'))
$$;


--
-- Name: allowed_download_address(text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.allowed_download_address(p_url text) RETURNS boolean
    LANGUAGE sql STABLE
    SET search_path TO ''
    AS $_$
    select p_url is null
        or coalesce(lower(substring(p_url from '^https://([A-Za-z0-9.-]+)(?:/|$)')) = any (string_to_array(
               coalesce(nullif(current_setting('request.download_hosts', true), ''), 'orvanta.pl'), ',')), false)
$_$;


--
-- Name: announce_chat_message(jsonb); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.announce_chat_message(p_new jsonb) RETURNS void
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $_$
declare
    v_chat uuid := (p_new ->> 'chat_id')::uuid;
    v_key text := app_private.chat_room_key(v_chat);
    v_text text := btrim(coalesce(nullif(p_new ->> 'body', ''), p_new ->> 'content', ''));
    v_nickname text;
    v_event text;
begin
    if app_private.chat_room_type(v_chat) = 'trading_room' then
        v_event := case regexp_replace(coalesce(v_key, ''), '_en$', '')
            when 'velko_tradingroom' then 'VELKO_ANALYSIS'
            when 'brastow_tradingroom' then 'BRASTOW_ANALYSIS'
            when 'orvanta_ai_tradingroom' then 'ORVANTA_AI_ANALYSIS'
        end;
    end if;
    if v_event is not null then
        perform app_private.enqueue_notification(v_event,
            jsonb_build_object('body', v_text, 'body_en', v_text, 'chat_id', v_chat::text, 'message_id', p_new ->> 'id',
                               'channel_id', regexp_replace(v_key, '_en$', '')),
            'chat_messages', p_new ->> 'id');
    else
        select btrim(p.nickname) into v_nickname from public.user_profiles p where p.user_id = (p_new ->> 'user_id')::uuid;
        perform app_private.enqueue_notification('CHAT_MESSAGE',
            jsonb_build_object('author_display_name', coalesce(v_nickname, ''), 'message_preview', left(v_text, 100),
                               'channel_id', coalesce(v_key, ''), 'target_channel', coalesce(v_key, ''),
                               'chat_id', v_chat::text, 'message_id', p_new ->> 'id'),
            'chat_messages', p_new ->> 'id');
    end if;
end
$_$;


--
-- Name: announce_manual_notification(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.announce_manual_notification() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    v_payload jsonb;
begin
    if not new.is_sent or (tg_op = 'UPDATE' and old.is_sent) then
        return null;
    end if;
    v_payload := jsonb_build_object('title', new.title, 'title_en', new.title, 'body', new.body, 'body_en', new.body);
    if new.external_url is not null then
        v_payload := v_payload || jsonb_build_object('external_url', new.external_url);
    end if;
    if new.target_screen is not null then
        v_payload := v_payload || jsonb_build_object('target_screen', new.target_screen);
    end if;
    if new.target_language is not null then
        v_payload := v_payload || jsonb_build_object('target_language', new.target_language);
    end if;
    perform app_private.enqueue_notification('MANUAL_PUSH', v_payload, 'manual_notifications', new.id::text);
    return null;
end
$$;


--
-- Name: announce_news(jsonb, jsonb); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.announce_news(p_new jsonb, p_old jsonb) RETURNS void
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
declare
    v_pl jsonb := app_private.json_document(p_new -> 'ai_explanation');
    v_en jsonb := app_private.json_document(p_new -> 'ai_explanation_en');
    v_payload jsonb;
begin
    if app_private.news_is_high_impact(p_new)
       and (p_old is null or not app_private.news_is_high_impact(p_old))
       and not app_private.outbox_announced(array['NEWS_HIGH_IMPACT'], 'news', p_new ->> 'id') then
        v_payload := jsonb_build_object(
            'title', coalesce(nullif(btrim(p_new ->> 'title'), ''), nullif(btrim(v_pl ->> 'event_name'), ''),
                              nullif(btrim(v_en ->> 'event_name'), ''), ''),
            'news_id', p_new ->> 'id');
        if nullif(btrim(v_en ->> 'event_name'), '') is not null then
            v_payload := v_payload || jsonb_build_object('title_en', btrim(v_en ->> 'event_name'));
        end if;
        perform app_private.enqueue_notification('NEWS_HIGH_IMPACT', v_payload, 'news', p_new ->> 'id');
    end if;
end
$$;


--
-- Name: announce_signal(text, jsonb, jsonb); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.announce_signal(p_table text, p_new jsonb, p_old jsonb) RETURNS void
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
declare
    v_payload jsonb := jsonb_build_object(
        'symbol', p_new ->> 'symbol',
        'trader', case p_table when 'brastow_signals' then 'brastow' else 'velko' end,
        'signal_id', p_new ->> 'id',
        'is_free_signal', coalesce((p_new ->> 'is_free')::boolean, false));
begin
    if p_old is null and (p_new ->> 'is_active')::boolean then
        perform app_private.enqueue_notification('SIGNAL_NEW', v_payload || jsonb_build_object('type', p_new ->> 'type'),
                                                 p_table, p_new ->> 'id');
    elsif p_old is not null and (p_old ->> 'is_active')::boolean and not (p_new ->> 'is_active')::boolean
          and not app_private.outbox_announced(array['SIGNAL_CLOSED'], p_table, p_new ->> 'id') then
        perform app_private.enqueue_notification('SIGNAL_CLOSED',
            v_payload || jsonb_build_object('result', coalesce(p_new ->> 'result', '')), p_table, p_new ->> 'id');
    end if;
end
$$;


--
-- Name: announce_signal_update(text, jsonb); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.announce_signal_update(p_table text, p_new jsonb) RETURNS void
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
declare
    v_signal uuid := (p_new ->> 'signal_id')::uuid;
    v_free boolean;
begin
    if p_table = 'brastow_signals_updates' then
        select s.is_free into v_free from public.brastow_signals s where s.id = v_signal;
    else
        select s.is_free into v_free from public.signals s where s.id = v_signal;
    end if;
    perform app_private.enqueue_notification('SIGNAL_UPDATE',
        jsonb_build_object('trader', case p_table when 'brastow_signals_updates' then 'brastow' else 'velko' end,
                           'update_text', coalesce(nullif(btrim(p_new ->> 'message'), ''), btrim(p_new ->> 'text'), ''),
                           'signal_id', v_signal::text, 'is_free_signal', coalesce(v_free, false)),
        p_table, p_new ->> 'id');
end
$$;


--
-- Name: announce_trader_analysis(jsonb, jsonb); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.announce_trader_analysis(p_new jsonb, p_old jsonb) RETURNS void
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
declare
    v_payload jsonb;
begin
    if coalesce((p_new ->> 'is_published')::boolean, false) and (p_new ->> 'is_active')::boolean
       and (p_old is null or not (coalesce((p_old ->> 'is_published')::boolean, false) and (p_old ->> 'is_active')::boolean))
       and not app_private.outbox_announced(array['BLOG_NEW_FREE', 'BLOG_NEW_PREMIUM'], 'trader_analyses', p_new ->> 'id') then
        v_payload := jsonb_build_object('title', p_new ->> 'title', 'post_id', p_new ->> 'id');
        if btrim(coalesce(p_new ->> 'title_en', '')) <> '' then
            v_payload := v_payload || jsonb_build_object('title_en', p_new ->> 'title_en');
        end if;
        perform app_private.enqueue_notification(
            case when coalesce(p_new ->> 'visibility', 'premium') = 'premium' then 'BLOG_NEW_PREMIUM' else 'BLOG_NEW_FREE' end,
            v_payload, 'trader_analyses', p_new ->> 'id');
    end if;
end
$$;


--
-- Name: announce_write(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.announce_write() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    v_new jsonb := to_jsonb(new);
    v_old jsonb := case when tg_op = 'UPDATE' then to_jsonb(old) end;
begin
    begin
        case tg_table_name
            when 'signals', 'brastow_signals' then
                perform app_private.announce_signal(tg_table_name, v_new, v_old);
            when 'signals_updates', 'brastow_signals_updates' then
                perform app_private.announce_signal_update(tg_table_name, v_new);
            when 'trader_analyses' then
                perform app_private.announce_trader_analysis(v_new, v_old);
            when 'chat_messages' then
                perform app_private.announce_chat_message(v_new);
            when 'news' then
                perform app_private.announce_news(v_new, v_old);
            when 'scheduled_events' then
                -- The payload names the meeting only: its link stays in the table.
                perform app_private.enqueue_notification('EVENT_NEW',
                    jsonb_build_object('event_name', v_new ->> 'title', 'title', v_new ->> 'title',
                                       'event_id', v_new ->> 'id'),
                    tg_table_name, v_new ->> 'id');
            when 'daily_market_overview' then
                perform app_private.enqueue_notification('DAILY_OVERVIEW', jsonb_build_object('date', v_new ->> 'date'),
                                                         tg_table_name, v_new ->> 'date');
        end case;
    exception when others then
        raise warning 'notification of % % not written: %', tg_table_name,
            coalesce(v_new ->> 'id', v_new ->> 'date'), sqlerrm;
    end;
    return null;
end
$$;


--
-- Name: app_error_names_caller(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.app_error_names_caller() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
declare
    v_email text;
    v_member_id text;
begin
    if app_private.is_privileged() then
        return new;
    end if;
    select a.email, a.member_id into v_email, v_member_id from app_private.caller_account() a;
    -- Another user's id stays, for the policy to refuse.
    new.user_id := coalesce(new.user_id, auth.uid());
    new.email := v_email;
    new.member_id := v_member_id;
    return new;
end
$$;


--
-- Name: archive_messages(uuid[], text, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.archive_messages(p_ids uuid[], p_reason text, p_report_id uuid) RETURNS integer
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO ''
    AS $$
    with copied as (
        insert into public.chat_messages_archive (id, chat_id, user_id, content, body, image_url, message_type,
                                                  reply_to_message_id, metadata, created_at, edited_at,
                                                  archived_by, archive_reason, report_id)
        select m.id, m.chat_id, m.user_id, m.content, m.body, m.image_url, m.message_type, m.reply_to_message_id,
               m.metadata, m.created_at, m.edited_at, auth.uid(), p_reason, p_report_id
          from public.chat_messages m where m.id = any (p_ids)
        on conflict (id) do nothing
        returning 1
    )
    select count(*)::integer from copied
$$;


--
-- Name: auth_email(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.auth_email(user_id uuid) RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select lower(trim(u.email)) from auth.users u
     where u.id = user_id
       and (user_id = auth.uid() or coalesce(current_setting('role', true), 'none') not in ('anon', 'authenticated'))
$$;


--
-- Name: bind_staff_email(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.bind_staff_email() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    new.user_id := (select u.id from auth.users u
                     where lower(u.email) = new.email and u.email_confirmed_at is not null);
    return new;
end
$$;


--
-- Name: caller_account(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.caller_account() RETURNS TABLE(id uuid, email text, member_id text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select u.id, u.email, u.member_id from public.users_auth u where u.id = auth.uid()
$$;


--
-- Name: caller_address(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.caller_address() RETURNS text
    LANGUAGE sql STABLE
    AS $$
    select coalesce(nullif(current_setting('request.address', true), ''), 'unknown')
$$;


--
-- Name: caller_is_admin(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.caller_is_admin() RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select coalesce(auth.jwt() ->> 'role', '') = 'authenticated'
       and exists (select from public.users_auth u
                    where u.id = auth.uid() and u.is_admin
                      and u.deleted_at is null and upper(u.status) <> 'DELETED')
$$;


--
-- Name: caller_member_id(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.caller_member_id() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select member_id from public.users_auth where id = auth.uid()
$$;


--
-- Name: chat_message_reactions_room(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.chat_message_reactions_room() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
begin
    select m.chat_id into new.chat_id from public.chat_messages m where m.id = new.message_id;
    return new;
end
$$;


--
-- Name: chat_room_key(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.chat_room_key(p_chat_id uuid) RETURNS text
    LANGUAGE sql IMMUTABLE
    AS $$
    select case p_chat_id
        when 'a85acbca-b93d-48f8-9f43-d996ecb37f1f' then 'wyniki'
        when '02d99d88-3a28-44ca-8b6d-fde01ac906f0' then 'ogloszenia'
        when '70589ac0-4e73-4733-b502-284e23f35630' then 'analizy'
        when '146d4e7a-af92-415c-8043-befb2f4d848a' then 'community'
        when 'c3d4e5f6-7890-1abc-def2-345678901abc' then 'dyskusja_free'
        when 'b2c3d4e5-6789-0abc-def1-234567890abc' then 'velko_tradingroom'
        when 'e4f5a6b7-8901-23ab-cdef-444444444444' then 'ogloszenia_en'
        when 'e3f4a5b6-7890-12ab-cdef-333333333333' then 'analizy_en'
        when 'e2f3a4b5-6789-01ab-cdef-222222222222' then 'community_en'
        when 'e1f2a3b4-5678-90ab-cdef-111111111111' then 'dyskusja_free_en'
        when 'e5f6a7b8-9012-34ab-cdef-555555555555' then 'velko_tradingroom_en'
        when 'a1b2c3d4-5678-9abc-def0-123456789abc' then 'brastow_tradingroom'
        when 'f7a8b9c0-1234-56ab-cdef-777777777777' then 'brastow_tradingroom_en'
        when 'c4d5e6f7-8901-2abc-def3-456789012abc' then 'orvanta_ai_tradingroom'
        when 'e6f7a8b9-0123-45ab-cdef-666666666666' then 'orvanta_ai_tradingroom_en'
    end
$$;


--
-- Name: chat_room_type(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.chat_room_type(p_chat_id uuid) RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select type from public.chats where id = p_chat_id
$$;


--
-- Name: check_download_address(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.check_download_address() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
begin
    if not app_private.is_privileged() and not app_private.allowed_download_address(new.download_url) then
        raise exception 'the download address must be https on an allowed host' using errcode = '23514',
            hint = 'the gateway setting APP_DOWNLOAD_HOSTS lists the hosts';
    end if;
    return new;
end
$$;


--
-- Name: check_streak_user(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.check_streak_user(p_user_id uuid) RETURNS void
    LANGUAGE plpgsql STABLE
    AS $$
begin
    if auth.uid() is null or p_user_id is distinct from auth.uid() then
        raise exception 'a streak can be read or recorded only for the signed-in user' using errcode = '42501';
    end if;
end
$$;


--
-- Name: confirmed_email(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.confirmed_email(p_user_id uuid) RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select lower(trim(email)) from auth.users where id = p_user_id and email_confirmed_at is not null
$$;


--
-- Name: constant_time_equals(bytea, bytea); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.constant_time_equals(a bytea, b bytea) RETURNS boolean
    LANGUAGE plpgsql IMMUTABLE
    AS $$
declare
    difference integer := length(a) # length(b);
begin
    for i in 0 .. greatest(length(a), length(b)) - 1 loop
        difference := difference | (get_byte(a, least(i, length(a) - 1)) # get_byte(b, least(i, length(b) - 1)));
    end loop;
    return difference = 0;
end
$$;


--
-- Name: create_account_row(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.create_account_row() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    insert into public.users_auth (id, member_id, email, first_name, last_name)
    values (new.id, app_private.free_member_id(new.id), lower(trim(new.email)),
            nullif(trim(new.raw_user_meta_data ->> 'first_name'), ''),
            nullif(trim(new.raw_user_meta_data ->> 'last_name'), ''))
    on conflict (id) do nothing;
    return new;
end
$$;


--
-- Name: current_member_id(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.current_member_id() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select member_id from public.users_auth where id = auth.uid() and deleted_at is null
$$;


--
-- Name: default_member_id(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.default_member_id(user_id uuid) RETURNS text
    LANGUAGE sql IMMUTABLE
    AS $$
    select 'mem_' || left(user_id::text, 8)
$$;


--
-- Name: enqueue_notification(text, jsonb, text, text, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.enqueue_notification(p_event_type text, p_payload jsonb DEFAULT '{}'::jsonb, p_source_table text DEFAULT NULL::text, p_source_id text DEFAULT NULL::text, p_target_user_id uuid DEFAULT NULL::uuid) RETURNS bigint
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $_$
declare
    v_key record;
    v_found boolean;
    v_id bigint;
begin
    if p_event_type is null or btrim(p_event_type) = '' then
        raise exception 'a notification needs an event type' using errcode = '22023';
    end if;
    if p_payload is not null and jsonb_typeof(p_payload) <> 'object' then
        raise exception 'a notification payload must be a JSON object' using errcode = '22023';
    end if;
    if p_source_table is not null then
        v_key := app_private.outbox_source_key(p_source_table);
        if v_key.rel is null or v_key.key_column is null then
            raise exception 'no table % with a one-column key to announce', p_source_table using errcode = '22023';
        end if;
        begin
            execute format('select exists (select 1 from %s t where t.%I = $1::%s)', v_key.rel, v_key.key_column,
                           v_key.key_type)
                into v_found using p_source_id;
        exception when data_exception then
            v_found := false;
        end;
        if not v_found then
            raise exception 'no row % in % to announce', p_source_id, p_source_table using errcode = '22023';
        end if;
    end if;
    insert into public.notifications_outbox (event_type, payload, source_table, source_id, target_user_id)
    values (p_event_type, coalesce(p_payload, '{}'), p_source_table, p_source_id, p_target_user_id)
    returning id into v_id;
    return v_id;
end
$_$;


--
-- Name: fill_content_report(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.fill_content_report() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
declare
    m public.chat_messages;
begin
    if app_private.is_privileged() then
        return new;
    end if;
    m := app_private.reported_message(new.message_id);
    if m.id is null then
        raise exception 'the reported message does not exist' using errcode = '23503',
            hint = 'report a message of the chat by its id';
    end if;
    new.message_text := left(coalesce(nullif(m.content, ''), m.body, ''), 10000);
    new.offender_user_id := m.user_id;
    return new;
end
$$;


--
-- Name: follow_account_member_id(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.follow_account_member_id() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    update public.user_profiles set member_id = new.member_id where user_id = new.id;
    return new;
end
$$;


--
-- Name: follow_auth_email(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.follow_auth_email() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    update public.users_auth set email = lower(trim(new.email)), updated_at = now() where id = new.id;
    return new;
end
$$;


--
-- Name: follow_is_free_signal(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.follow_is_free_signal() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
begin
    if tg_op = 'INSERT' then
        if new.is_free_signal is null then
            new.is_free_signal := new.is_free;
        else
            new.is_free := new.is_free_signal;
        end if;
    elsif new.is_free_signal is distinct from old.is_free_signal then
        new.is_free := coalesce(new.is_free_signal, new.is_free);
        new.is_free_signal := new.is_free;
    elsif new.is_free is distinct from old.is_free then
        new.is_free_signal := new.is_free;
    end if;
    return new;
end
$$;


--
-- Name: follow_referral(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.follow_referral() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    update public.users_auth
       set referred_by_code = new.referral_code, referred_by_user_id = new.referrer_id, updated_at = now()
     where id = new.referred_id and referred_by_code is null;
    return null;
end
$$;


--
-- Name: free_member_id(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.free_member_id(user_id uuid) RETURNS text
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    digits text := replace(user_id::text, '-', '');
    candidate text;
begin
    foreach candidate in array array['mem_' || left(user_id::text, 8), 'mem_' || left(digits, 12),
                                     'mem_' || left(digits, 16), 'mem_' || digits] loop
        if not exists (select 1 from public.users_auth where member_id = candidate and id <> user_id) then
            return candidate;
        end if;
    end loop;
    return 'mem_' || digits;
end
$$;


--
-- Name: guard_membership_status(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.guard_membership_status() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
begin
    if not app_private.is_privileged() then
        new.membership_status := case when tg_op = 'INSERT' then 'free' else old.membership_status end;
    end if;
    return new;
end
$$;


--
-- Name: guard_referral_code(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.guard_referral_code() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
begin
    if not app_private.is_privileged() and not app_private.is_admin() then
        -- An owner changes the contacts of their row and nothing else.
        new.id := old.id;
        new.code := old.code;
        new.user_id := old.user_id;
        new.created_at := old.created_at;
        new.broker_link := old.broker_link;
    end if;
    if char_length(new.whatsapp) > 200 or char_length(new.telegram) > 200 or char_length(new.instagram) > 200 then
        raise exception 'Kontakt może mieć najwyżej 200 znaków' using errcode = '22001';
    end if;
    if char_length(new.broker_link) > 500 then
        raise exception 'Link brokera może mieć najwyżej 500 znaków' using errcode = '22001';
    end if;
    return new;
end
$$;


--
-- Name: guard_user_profile(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.guard_user_profile() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    if tg_op = 'UPDATE' then
        new.user_id := old.user_id;
        new.created_at := old.created_at;
    end if;
    new.member_id := (select u.member_id from public.users_auth u where u.id = new.user_id);
    new.updated_at := now();
    return new;
end
$$;


--
-- Name: guard_users_auth(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.guard_users_auth() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
begin
    if app_private.is_privileged() then
        new.member_id := coalesce(new.member_id, app_private.free_member_id(new.id));
        return new;
    end if;
    if tg_op = 'INSERT' then
        new.member_id := app_private.free_member_id(new.id);
        new.email := app_private.auth_email(new.id);
        new.is_admin := false;
        new.status := 'ACTIVE';
        new.deleted_at := null;
        new.avatar_url := null;
        new.referred_by_code := null;
        new.referred_by_user_id := null;
        new.created_at := now();
    else
        new.id := old.id;
        new.member_id := old.member_id;
        new.email := old.email;
        new.is_admin := old.is_admin;
        new.status := old.status;
        new.deleted_at := old.deleted_at;
        new.avatar_url := old.avatar_url;
        new.referred_by_code := old.referred_by_code;
        new.referred_by_user_id := old.referred_by_user_id;
        new.created_at := old.created_at;
    end if;
    new.first_name := nullif(trim(new.first_name), '');
    new.last_name := nullif(trim(new.last_name), '');
    new.updated_at := now();
    return new;
end
$$;


--
-- Name: guard_vantage_user_id(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.guard_vantage_user_id() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
begin
    if not app_private.is_privileged() then
        new.vantage_user_id := case when tg_op = 'INSERT' then null else old.vantage_user_id end;
    end if;
    return new;
end
$$;


--
-- Name: image_type(bytea); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.image_type(bytes bytea) RETURNS text
    LANGUAGE sql IMMUTABLE
    AS $$
    select case
        when substring(bytes from 1 for 8) = '\x89504e470d0a1a0a'::bytea then 'image/png'
        when substring(bytes from 1 for 3) = '\xffd8ff'::bytea then 'image/jpeg'
        when substring(bytes from 1 for 4) = '\x52494646'::bytea
             and substring(bytes from 9 for 4) = '\x57454250'::bytea then 'image/webp'
    end
$$;


--
-- Name: is_admin(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.is_admin() RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select coalesce((select is_admin from public.users_auth where id = auth.uid() and deleted_at is null), false)
$$;


--
-- Name: is_chat_broadcaster(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.is_chat_broadcaster() RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select auth.uid() is not null
       and exists (select from public.chat_broadcasters b where b.user_id = auth.uid())
$$;


--
-- Name: is_in_house_trader(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.is_in_house_trader(p_user uuid) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select exists (select 1 from app_private.in_house_traders t where t.user_id = p_user)
$$;


--
-- Name: is_manager(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.is_manager() RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select auth.uid() is not null
       and exists (select from public.users_auth u
                    where u.id = auth.uid() and u.deleted_at is null and upper(u.status) <> 'DELETED')
       and exists (select from public.staff_emails s where s.list = 'manager' and s.user_id = auth.uid())
$$;


--
-- Name: is_privileged(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.is_privileged() RETURNS boolean
    LANGUAGE sql STABLE
    AS $$
    select current_user not in ('anon', 'authenticated')
$$;


--
-- Name: is_push_audience(jsonb); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.is_push_audience(p_audience jsonb) RETURNS boolean
    LANGUAGE sql IMMUTABLE
    SET search_path TO ''
    AS $$
    select p_audience is null
        or (jsonb_typeof(p_audience) = 'array'
            and jsonb_array_length(p_audience) > 0
            and not exists (select from jsonb_array_elements(p_audience) e
                             where jsonb_typeof(e) <> 'string' or e #>> '{}' not in ('ANON', 'FREE', 'PREMIUM'))
            and (select count(distinct e #>> '{}') from jsonb_array_elements(p_audience) e)
                = jsonb_array_length(p_audience))
$$;


--
-- Name: is_staff(text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.is_staff(p_list text DEFAULT 'heatmap'::text) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select auth.uid() is not null
       and (select app_private.is_admin())
       and exists (select from public.staff_emails s where s.list = p_list and s.user_id = auth.uid())
$$;


--
-- Name: is_trading_room(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.is_trading_room(p_chat_id uuid) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select exists (select 1 from public.chats where id = p_chat_id and type = 'trading_room')
$$;


--
-- Name: issue_device_token(uuid, text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.issue_device_token(p_user_id uuid, p_member_id text) RETURNS text
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    v_token text := encode(extensions.gen_random_bytes(32), 'hex');
begin
    insert into public.device_sign_ins (token_hash, user_id, member_id, expires_at)
    values (app_private.token_hash(v_token), p_user_id, p_member_id, now() + interval '90 days');
    delete from public.device_sign_ins
     where user_id = p_user_id
       and token_hash not in (select token_hash from public.device_sign_ins
                               where user_id = p_user_id and revoked_at is null and expires_at > now()
                               order by created_at desc limit 10);
    return v_token;
end
$$;


--
-- Name: json_document(jsonb); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.json_document(p_value jsonb) RETURNS jsonb
    LANGUAGE plpgsql IMMUTABLE
    SET search_path TO ''
    AS $$
declare
    v_parsed jsonb;
begin
    if jsonb_typeof(p_value) = 'object' then
        return p_value;
    end if;
    if jsonb_typeof(p_value) = 'string' then
        begin
            v_parsed := (p_value #>> '{}')::jsonb;
        exception when others then
            return null;
        end;
        if jsonb_typeof(v_parsed) = 'object' then
            return v_parsed;
        end if;
    end if;
    return null;
end
$$;


--
-- Name: keep_real_email(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.keep_real_email() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
declare
    was_deleted boolean := tg_op = 'UPDATE' and (old.deleted_at is not null or upper(old.status) = 'DELETED');
    is_deleted boolean := new.deleted_at is not null or upper(new.status) = 'DELETED';
begin
    if not app_private.is_privileged() then
        new.real_email := case when tg_op = 'UPDATE' then old.real_email end;
    end if;
    if is_deleted and not was_deleted then
        new.real_email := nullif(new.email, '');
        -- Only a row without an address asks the auth user for it.
        if new.real_email is null then
            new.real_email := app_private.auth_email(new.id);
        end if;
    elsif not is_deleted then
        new.real_email := null;
    end if;
    return new;
end
$$;


--
-- Name: limit_log_rate(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.limit_log_rate() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
declare
    cap integer := 60;
begin
    new.created_at := now();
    if (select app_private.is_privileged()) then
        return new;
    end if;
    if new.user_id is null then
        cap := 600;
    end if;
    if app_private.recent_log_rows(tg_table_name, new.user_id) >= cap then
        raise exception 'Too many log entries, try again later' using errcode = 'PT429';
    end if;
    return new;
end;
$$;


--
-- Name: limit_reached(text, integer, interval); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.limit_reached(p_key text, p_max_hits integer, p_window interval) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select coalesce((select l.hits >= p_max_hits from app_private.caller_limits l
                      where l.key = p_key and l.window_start >= now() - p_window), false)
$$;


--
-- Name: masterclass_progress_problem(jsonb, jsonb, jsonb); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.masterclass_progress_problem(p_lessons jsonb, p_notes jsonb, p_homework jsonb) RETURNS text
    LANGUAGE plpgsql STABLE
    SET search_path TO ''
    AS $$
declare
    e record;
    f record;
begin
    if jsonb_typeof(p_lessons) <> 'object' or jsonb_typeof(p_notes) <> 'object'
       or jsonb_typeof(p_homework) <> 'object' then
        return 'lessons progress, notes and homework must be JSON objects';
    end if;
    for e in select m.what, m.key, m.value
               from (select 'lessons progress' as what, l.key, l.value from jsonb_each(p_lessons) l
                     union all select 'notes', n.key, n.value from jsonb_each(p_notes) n
                     union all select 'homework', h.key, h.value from jsonb_each(p_homework) h) m loop
        if not exists (select 1 from public.masterclass_lessons k where k.lesson_id = e.key) then
            return format('%s names an unknown lesson: %s', e.what, left(e.key, 64));
        end if;
        if e.what = 'lessons progress' then
            if jsonb_typeof(e.value) <> 'object' then
                return format('the progress of lesson %s must be a JSON object', e.key);
            end if;
            for f in select * from jsonb_each(e.value) loop
                if f.key not in ('lessonId', 'isCompleted', 'quizPassed', 'quizScore', 'completedAt', 'lastViewedAt')
                   or (f.key = 'lessonId' and jsonb_typeof(f.value) is distinct from 'string')
                   or (f.key in ('isCompleted', 'quizPassed') and jsonb_typeof(f.value) is distinct from 'boolean')
                   or (f.key = 'quizScore' and jsonb_typeof(f.value) not in ('number', 'null'))
                   or (f.key in ('completedAt', 'lastViewedAt') and jsonb_typeof(f.value) not in ('string', 'null'))
                   or (jsonb_typeof(f.value) = 'string' and char_length(f.value #>> '{}') > 64) then
                    return format('the progress of lesson %s has an unknown or malformed field: %s', e.key,
                                  left(f.key, 64));
                end if;
            end loop;
        elsif e.what = 'notes' then
            if jsonb_typeof(e.value) <> 'string' or char_length(e.value #>> '{}') > 20000 then
                return format('the note of lesson %s must be a text of at most 20000 characters', e.key);
            end if;
        elsif jsonb_typeof(e.value) <> 'array' or jsonb_array_length(e.value) > 100
              or exists (select 1 from jsonb_array_elements(e.value) t where jsonb_typeof(t) <> 'boolean') then
            return format('the homework of lesson %s must be a list of at most 100 ticks', e.key);
        end if;
    end loop;
    return null;
end
$$;


--
-- Name: meeting_audience(jsonb); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.meeting_audience(p_audience jsonb) RETURNS text[]
    LANGUAGE sql IMMUTABLE
    AS $$
    select case
        when p_audience is null or jsonb_typeof(p_audience) = 'null' then array['ANON', 'FREE', 'PREMIUM']
        when jsonb_typeof(p_audience) = 'array' then
            coalesce((select array_agg(upper(e.value #>> '{}') order by e.ordinality)
                        from jsonb_array_elements(p_audience) with ordinality e), array[]::text[])
        when lower(p_audience #>> '{}') = 'premium' then array['PREMIUM']
        when lower(p_audience #>> '{}') = 'free' then array['FREE', 'PREMIUM']
        else array['ANON', 'FREE', 'PREMIUM']
    end
$$;


--
-- Name: meeting_invites_caller(text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.meeting_invites_caller(p_event_id text) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select auth.uid() is not null
       and exists (select 1 from public.scheduled_events e
                    where e.id = app_private.uuid_or_null(p_event_id)
                      and app_private.meeting_tier(null) = any (app_private.meeting_audience(e.target_audience)))
$$;


--
-- Name: meeting_tier(text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.meeting_tier(p_user_status text) RETURNS text
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    v_tier text := 'ANON';
    v_asked text := upper(trim(coalesce(p_user_status, '')));
begin
    if auth.uid() is not null then
        v_tier := case
            when (select app_private.is_admin()) then 'PREMIUM'
            when exists (select from public.users_auth u
                          where u.id = auth.uid() and u.deleted_at is null and u.membership_status = 'premium')
                then 'PREMIUM'
            else 'FREE'
        end;
    end if;
    if v_asked = 'ANON' or (v_asked = 'FREE' and v_tier = 'PREMIUM') then
        v_tier := v_asked;
    end if;
    return v_tier;
end
$$;


--
-- Name: news_is_high_impact(jsonb); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.news_is_high_impact(p_row jsonb) RETURNS boolean
    LANGUAGE sql IMMUTABLE
    SET search_path TO ''
    AS $$
    select coalesce(lower(btrim(app_private.json_document(p_row -> 'ai_explanation') -> 'market_context' ->> 'impact'))
                    = 'high', false)
        or coalesce(lower(btrim(app_private.json_document(p_row -> 'ai_explanation_en') -> 'market_context' ->> 'impact'))
                    = 'high', false)
$$;


--
-- Name: normalise_referral(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.normalise_referral() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
declare
    existing text;
begin
    new.referral_code := upper(btrim(new.referral_code));
    if tg_op = 'INSERT' and not app_private.is_privileged() then
        -- Clear reasons for the assignments the table's keys would refuse with their own words.
        if new.referrer_id = new.referred_id then
            raise exception 'Właściciel kodu nie może zostać przypisany do własnego kodu' using errcode = '23514';
        end if;
        existing := app_private.referral_code_of(new.referred_id);
        if existing is not null then
            raise exception 'Ten użytkownik jest już polecony kodem "%"', existing using errcode = '23505';
        end if;
    end if;
    return new;
end
$$;


--
-- Name: notification_visible(text, text, text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.notification_visible(p_event_type text, p_source_table text, p_source_id text) RETURNS boolean
    LANGUAGE plpgsql STABLE
    SET search_path TO ''
    AS $_$
declare
    v_key record;
    v_found boolean;
begin
    if p_event_type = 'NEWS_HIGH_IMPACT'
       and exists (select 1 from public.chat_channel_mute m
                    where m.user_id = auth.uid() and m.channel_id = 'newsroom' and m.is_muted) then
        return false;
    end if;
    if p_source_table is null then
        return true;
    end if;
    if p_source_table = 'scheduled_events' then
        return app_private.meeting_invites_caller(p_source_id);
    end if;
    if p_source_table = 'manual_notifications' then
        return app_private.push_reaches_caller(p_source_id);
    end if;
    if p_source_table = 'chat_messages' then
        return exists (select 1 from public.chat_messages m
                        where m.id = app_private.uuid_or_null(p_source_id) and m.user_id is distinct from auth.uid());
    end if;
    v_key := app_private.outbox_source_key(p_source_table);
    if v_key.rel is null or v_key.key_column is null or not has_table_privilege(v_key.rel, 'select') then
        return false;
    end if;
    -- The writer checked that the key fits the column, so the cast cannot fail here.
    execute format('select exists (select 1 from %s t where t.%I = $1::%s)', v_key.rel, v_key.key_column,
                   v_key.key_type)
        into v_found using p_source_id;
    return v_found;
end
$_$;


--
-- Name: outbox_announced(text[], text, text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.outbox_announced(p_event_types text[], p_source_table text, p_source_id text) RETURNS boolean
    LANGUAGE sql STABLE
    SET search_path TO ''
    AS $$
    select exists (select 1 from public.notifications_outbox o
                    where o.source_table = p_source_table and o.source_id = p_source_id
                      and o.event_type = any (p_event_types))
$$;


--
-- Name: outbox_source_key(text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.outbox_source_key(p_source_table text, OUT rel regclass, OUT key_column text, OUT key_type text) RETURNS record
    LANGUAGE plpgsql STABLE
    SET search_path TO ''
    AS $$
begin
    rel := to_regclass('public.' || quote_ident(p_source_table));
    if rel is null then
        return;
    end if;
    select a.attname, format_type(a.atttypid, a.atttypmod) into key_column, key_type
      from pg_index i join pg_attribute a on a.attrelid = i.indrelid and a.attnum = i.indkey[0]
     where i.indrelid = rel and i.indisprimary and i.indnatts = 1;
end
$$;


--
-- Name: password_meets_rules(text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.password_meets_rules(p text) RETURNS boolean
    LANGUAGE sql IMMUTABLE
    AS $_$
    select char_length(p) >= 9 and p ~ '[A-Z]' and p ~ '[a-z]' and p ~ '[!@#$%^&*(),.?":{}|<>]'
$_$;


--
-- Name: position_update_owner(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.position_update_owner() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    owner uuid;
begin
    select e.user_id into owner from public.trading_journal_entries e where e.id = new.journal_entry_id;
    if owner is null or (auth.uid() is not null and owner <> auth.uid()) then
        raise exception 'journal entry not found' using errcode = '42501';
    end if;
    new.user_id := owner;
    return new;
end
$$;


SET default_tablespace = '';

SET default_table_access_method = heap;

--
-- Name: device_sign_ins; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.device_sign_ins (
    token_hash text NOT NULL,
    user_id uuid NOT NULL,
    member_id text NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    expires_at timestamp with time zone NOT NULL,
    revoked_at timestamp with time zone
);


--
-- Name: proven_device(text, text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.proven_device(p_member_id text, p_token text) RETURNS public.device_sign_ins
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select * from public.device_sign_ins
     where token_hash = app_private.token_hash(coalesce(p_token, '')) and member_id = p_member_id
       and revoked_at is null and expires_at > now()
     for update
$$;


--
-- Name: push_reaches_caller(text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.push_reaches_caller(p_notification_id text) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select auth.uid() is not null
       and exists (select 1 from public.manual_notifications n
                    where n.id = app_private.uuid_or_null(p_notification_id)
                      and (n.target_audience is null
                           or n.target_audience ? app_private.meeting_tier(null)))
$$;


--
-- Name: quiz_standings(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.quiz_standings() RETURNS TABLE(member_id text, total_points integer, total_correct integer, total_answered integer, accuracy_percentage numeric, rank_position integer, last_answer_at timestamp with time zone)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select t.member_id, t.total_points, t.total_correct, t.total_answered,
           round(t.total_correct * 100.0 / t.total_answered, 2),
           (rank() over (order by t.total_points desc, t.total_correct desc, t.last_answer_at asc))::integer,
           t.last_answer_at
      from app_private.quiz_member_totals t
$$;


--
-- Name: quiz_totals_follow_answers(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.quiz_totals_follow_answers() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    if tg_op = 'INSERT' then
        perform app_private.recount_quiz_members(array(select distinct n.member_id from new_rows n));
    elsif tg_op = 'DELETE' then
        perform app_private.recount_quiz_members(array(select distinct o.member_id from old_rows o));
    else
        perform app_private.recount_quiz_members(array(select n.member_id from new_rows n
                                                       union select o.member_id from old_rows o));
    end if;
    return null;
end
$$;


--
-- Name: recent_log_rows(text, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.recent_log_rows(p_table text, p_user uuid) RETURNS integer
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $_$
declare
    result integer;
begin
    if p_table not in ('app_errors', 'app_client_logs') then
        raise exception 'not a log table: %', p_table;
    end if;
    execute format('select count(*) from public.%I where created_at > now() - interval ''1 minute'''
                   ' and user_id is not distinct from $1', p_table)
        into result using p_user;
    return result;
end;
$_$;


--
-- Name: recount_quiz_members(text[]); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.recount_quiz_members(p_members text[]) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO ''
    AS $$
    with counted as (
        select m.member_id,
               coalesce(sum(r.points), 0)::integer as total_points,
               (count(r.id) filter (where r.correct))::integer as total_correct,
               count(r.id)::integer as total_answered,
               max(r.created_at) as last_answer_at
          from unnest(p_members) as m(member_id)
          left join public.quiz_results r on r.member_id = m.member_id
         group by m.member_id
    ), gone as (
        delete from app_private.quiz_member_totals t
         using counted c where c.member_id = t.member_id and c.total_answered = 0
    )
    insert into app_private.quiz_member_totals as t
        (member_id, total_points, total_correct, total_answered, last_answer_at)
    select member_id, total_points, total_correct, total_answered, last_answer_at
      from counted where total_answered > 0
    on conflict (member_id) do update set
        total_points = excluded.total_points, total_correct = excluded.total_correct,
        total_answered = excluded.total_answered, last_answer_at = excluded.last_answer_at
$$;


--
-- Name: referral_code_of(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.referral_code_of(p_member uuid) RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select r.referral_code from public.referrals r where r.referred_id = p_member
$$;


--
-- Name: referral_codes_listing(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.referral_codes_listing() RETURNS void
    LANGUAGE plpgsql STABLE
    SET search_path TO ''
    AS $$
begin
    if not app_private.is_admin() then
        raise exception 'permission denied to list referral_codes' using errcode = '42501',
            hint = 'Filter by code with eq.';
    end if;
end
$$;


--
-- Name: refuse_blocked_sender(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.refuse_blocked_sender() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    if exists (select 1 from public.admin_user_blocks b where b.blocked_user_id = new.user_id and b.is_active) then
        raise exception 'this account is blocked from sending messages' using errcode = '42501',
            hint = 'an administrator blocked the sender';
    end if;
    return new;
end
$$;


--
-- Name: chat_messages; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.chat_messages (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    chat_id uuid NOT NULL,
    user_id uuid NOT NULL,
    content text,
    body text,
    image_url text,
    message_type text DEFAULT 'text'::text NOT NULL,
    reply_to_message_id uuid,
    metadata jsonb,
    views_count integer DEFAULT 0 NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone,
    edited_at timestamp with time zone,
    is_edited boolean DEFAULT false NOT NULL,
    is_translated boolean DEFAULT false NOT NULL,
    original_content text,
    original_language text,
    source_message_id uuid,
    CONSTRAINT chat_messages_body_check CHECK ((char_length(body) <= 10000)),
    CONSTRAINT chat_messages_content_check CHECK ((char_length(content) <= 10000)),
    CONSTRAINT chat_messages_image_url_check CHECK ((char_length(image_url) <= 2048)),
    CONSTRAINT chat_messages_message_type_check CHECK ((message_type = ANY (ARRAY['text'::text, 'image'::text, 'mixed'::text, 'event'::text]))),
    CONSTRAINT chat_messages_metadata_check CHECK ((pg_column_size(metadata) <= 8192))
);

ALTER TABLE ONLY public.chat_messages REPLICA IDENTITY FULL;


--
-- Name: reported_message(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.reported_message(p_id uuid) RETURNS public.chat_messages
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select * from public.chat_messages where id = p_id
$$;


--
-- Name: reset_answer(integer, jsonb); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.reset_answer(status integer, body jsonb) RETURNS jsonb
    LANGUAGE sql IMMUTABLE
    AS $$
    select jsonb_build_object('status', status, 'body', body)
$$;


--
-- Name: reset_code_hash(text, bytea); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.reset_code_hash(code text, salt bytea) RETURNS bytea
    LANGUAGE sql IMMUTABLE
    AS $$
    select extensions.hmac(convert_to(code, 'UTF8'), salt, 'sha256')
$$;


--
-- Name: resolve_report(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.resolve_report(p_report_id uuid) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO ''
    AS $$
    update public.content_reports set status = 'resolved', resolved_at = now(), resolved_by = auth.uid()
     where id = p_report_id
$$;


--
-- Name: score_quiz_result(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.score_quiz_result() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
declare
    q public.questions;
begin
    select * into q from public.questions where id = new.question_id;
    new.correct := coalesce(new.selected_index = q.correct_index, false);
    new.points := case when new.correct then 1 else 0 end;
    -- a member's answer files under its question's category; the seed and the service place
    -- answers as they are (also to questions that are gone)
    if not app_private.is_privileged() then
        new.category := q.category;
    end if;
    if not app_private.is_privileged() or new.created_at is null then
        new.created_at := now();
    end if;
    return new;
end
$$;


--
-- Name: sign_in_answer(integer, jsonb); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.sign_in_answer(status integer, body jsonb) RETURNS jsonb
    LANGUAGE sql IMMUTABLE
    AS $$
    select jsonb_build_object('status', status, 'body', body)
$$;


--
-- Name: sign_in_refusal(integer, text, text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.sign_in_refusal(status integer, message text, user_message text DEFAULT NULL::text) RETURNS jsonb
    LANGUAGE sql IMMUTABLE
    AS $$
    select app_private.sign_in_answer(status, jsonb_strip_nulls(jsonb_build_object('error', message,
                                                                                  'userMessage', user_message)))
$$;


--
-- Name: stamp_manual_notification(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.stamp_manual_notification() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
begin
    if tg_op = 'INSERT' then
        new.created_by := auth.uid();
        new.sent_at := case when new.is_sent then now() end;
        return new;
    end if;
    if old.is_sent then
        raise exception 'a sent push message cannot be changed' using errcode = '42501';
    end if;
    new.sent_at := case when new.is_sent then now() end;
    return new;
end
$$;


--
-- Name: stamp_scheduled_event(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.stamp_scheduled_event() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
begin
    if tg_op = 'INSERT' then
        if not app_private.is_privileged() then
            new.created_by := auth.uid();
        end if;
        new.created_at := now();
    else
        new.created_by := old.created_by;
        new.created_at := old.created_at;
    end if;
    new.updated_at := now();
    return new;
end
$$;


--
-- Name: stamp_unblock(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.stamp_unblock() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
begin
    if new.is_active and not old.is_active then
        raise exception 'a lifted block cannot be switched on again' using errcode = '42501',
            hint = 'block the member again through block_user_and_archive_messages';
    end if;
    if old.is_active and not new.is_active then
        new.unblocked_at := now();
        new.unblocked_by := auth.uid();
    else
        new.unblocked_at := old.unblocked_at;
        new.unblocked_by := old.unblocked_by;
    end if;
    return new;
end
$$;


--
-- Name: user_streaks; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.user_streaks (
    user_id uuid NOT NULL,
    current_streak integer DEFAULT 0 NOT NULL,
    longest_streak integer DEFAULT 0 NOT NULL,
    last_active_date date,
    cached_level integer DEFAULT 0 NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT user_streaks_current_streak_check CHECK ((current_streak >= 0)),
    CONSTRAINT user_streaks_longest_streak_check CHECK ((longest_streak >= 0))
);


--
-- Name: streak_json(public.user_streaks); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.streak_json(s public.user_streaks) RETURNS jsonb
    LANGUAGE sql IMMUTABLE
    AS $$
    select jsonb_build_object('user_id', s.user_id, 'current_streak', s.current_streak,
                              'longest_streak', s.longest_streak, 'last_active_date', s.last_active_date,
                              'cached_level', s.cached_level)
$$;


--
-- Name: token_hash(text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.token_hash(token text) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path TO ''
    AS $$
    select encode(extensions.digest(token, 'sha256'), 'hex')
$$;


--
-- Name: too_many_requests(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.too_many_requests() RETURNS jsonb
    LANGUAGE sql IMMUTABLE
    AS $$
    select app_private.sign_in_refusal(429, 'Too many requests', 'Too many attempts. Please try again later.')
$$;


--
-- Name: touch_broker_highlight(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.touch_broker_highlight() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
begin
    if new.updated_at is not distinct from old.updated_at then
        new.updated_at := now();
    end if;
    return new;
end
$$;


--
-- Name: touch_chat_message(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.touch_chat_message() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
begin
    if not app_private.is_privileged() then
        new.is_edited := old.is_edited;
        new.edited_at := old.edited_at;
    end if;
    if new.content is distinct from old.content or new.body is distinct from old.body then
        new.updated_at := now();
        if not app_private.is_privileged() then
            new.is_edited := true;
            new.edited_at := now();
        end if;
    end if;
    return new;
end
$$;


--
-- Name: touch_journal_entry(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.touch_journal_entry() RETURNS trigger
    LANGUAGE plpgsql
    AS $$
begin
    new.updated_at := now();
    return new;
end
$$;


--
-- Name: trader_analyses_admin_only(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.trader_analyses_admin_only() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
begin
    if current_user in ('anon', 'authenticated') and not app_private.is_admin() then
        raise exception 'only administrators write trader analyses' using errcode = '42501';
    end if;
    return null;
end
$$;


--
-- Name: trader_analyses_keep_published_at(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.trader_analyses_keep_published_at() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
begin
    if new.published_at is distinct from old.published_at
       and not (coalesce(old.is_published, false) = false and new.is_published is true) then
        new.published_at := old.published_at;
    end if;
    return new;
end
$$;


--
-- Name: uuid_or_null(text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.uuid_or_null(p_text text) RETURNS uuid
    LANGUAGE sql IMMUTABLE
    AS $_$
    select case when p_text ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then p_text::uuid end
$_$;


--
-- Name: valid_email(text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.valid_email(email text) RETURNS boolean
    LANGUAGE sql IMMUTABLE
    SET search_path TO ''
    AS $_$
    select email ~ '^[^@\s]+@[^@\s]+\.[^@\s]+$' and char_length(email) <= 320
       and email !~ ('[\u0001-\u001f\u007f-\u00a0\u00ad\u034f\u061c\u115f\u1160\u1680\u17b4\u17b5\u180b-\u180f'
                     '\u2000-\u200f\u2028-\u202f\u205f-\u206f\u3000\u3164\ufe00-\ufe0f\ufeff\uffa0\ufff0-\ufffb'
                     '\U000e0000-\U000e007f]')
$_$;


--
-- Name: within_limit(text, integer, interval); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.within_limit(p_key text, p_max_hits integer, p_window interval) RETURNS boolean
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    current_hits integer;
begin
    insert into app_private.caller_limits as l (key, window_start, hits) values (p_key, now(), 1)
    on conflict (key) do update set
        hits = case when l.window_start < now() - p_window then 1 else l.hits + 1 end,
        window_start = case when l.window_start < now() - p_window then now() else l.window_start end
    returning hits into current_hits;
    return current_hits <= p_max_hits;
end
$$;


--
-- Name: account-delete(jsonb, jsonb); Type: FUNCTION; Schema: functions; Owner: -
--

CREATE FUNCTION functions."account-delete"(body jsonb, claims jsonb) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $_$
declare
    v_user uuid := case when claims ->> 'role' = 'authenticated' then nullif(claims ->> 'sub', '')::uuid end;
    a public.users_auth;
begin
    if v_user is null then
        return jsonb_build_object('status', 401,
                                  'body', jsonb_build_object('ok', false, 'error', 'A signed-in member is required.'));
    end if;
    -- Locked, so that two calls at once cannot both report the deletion.
    select * into a from public.users_auth where id = v_user for update;
    if a.id is null then
        return jsonb_build_object('status', 404, 'body', jsonb_build_object('ok', false, 'error', 'Account not found.'));
    end if;
    if a.deleted_at is not null or upper(a.status) = 'DELETED' then
        return jsonb_build_object('status', 409,
                                  'body', jsonb_build_object('ok', false, 'error', 'Account already deleted.'));
    end if;

    update public.users_auth set status = 'DELETED', deleted_at = now(), updated_at = now() where id = v_user;
    update public.device_sign_ins set revoked_at = now() where user_id = v_user and revoked_at is null;
    delete from public.push_tokens where user_id = v_user;
    -- where the sign-in service is the local stand-in, its sessions end here
    if to_regprocedure('app_private.end_sessions(uuid)') is not null then
        execute 'select app_private.end_sessions($1)' using v_user;
    end if;
    return jsonb_build_object('status', 200, 'body', jsonb_build_object('ok', true));
end
$_$;


--
-- Name: admin-list-users(jsonb, jsonb); Type: FUNCTION; Schema: functions; Owner: -
--

CREATE FUNCTION functions."admin-list-users"(body jsonb, claims jsonb) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    if not app_private.caller_is_admin() then
        return jsonb_build_object('status', 403,
                                  'body', jsonb_build_object('ok', false, 'error', 'Administrator access required.'));
    end if;
    return jsonb_build_object('status', 200, 'body', jsonb_build_object('ok', true, 'users', coalesce(
        (select jsonb_agg(jsonb_build_object('id', u.id, 'email', u.email, 'first_name', u.first_name,
                                             'last_name', u.last_name, 'membership_status', u.membership_status,
                                             'is_admin', u.is_admin, 'created_at', u.created_at)
                          order by u.created_at desc, u.id)
           from public.users_auth u), '[]'::jsonb)));
end
$$;


--
-- Name: echo(jsonb, jsonb); Type: FUNCTION; Schema: functions; Owner: -
--

CREATE FUNCTION functions.echo(body jsonb, claims jsonb) RETURNS jsonb
    LANGUAGE sql STABLE
    AS $$
    select jsonb_build_object(
        'status', 200,
        'body', jsonb_build_object(
            'body', body,
            'claims', jsonb_build_object('role', claims ->> 'role', 'sub', claims ->> 'sub',
                                         'email', claims ->> 'email'),
            'uid', auth.uid()))
$$;


--
-- Name: register_device_sign_in(jsonb, jsonb); Type: FUNCTION; Schema: functions; Owner: -
--

CREATE FUNCTION functions.register_device_sign_in(body jsonb, claims jsonb) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    v_user uuid := nullif(claims ->> 'sub', '')::uuid;
    v_member text;
begin
    if claims ->> 'role' is distinct from 'authenticated' or v_user is null then
        return app_private.sign_in_refusal(401, 'A signed-in user is required');
    end if;
    if not app_private.within_limit('device-issue:' || v_user, 30, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    select member_id into v_member from public.users_auth
     where id = v_user and deleted_at is null and upper(status) <> 'DELETED';
    if v_member is null then
        return app_private.sign_in_refusal(404, 'No account row');
    end if;
    -- the device's previous token is replaced, not kept alongside
    update public.device_sign_ins set revoked_at = now()
     where token_hash = app_private.token_hash(coalesce(body ->> 'previous_device_token', '')) and user_id = v_user;
    return app_private.sign_in_answer(200, jsonb_build_object(
        'device_token', app_private.issue_device_token(v_user, v_member), 'member_id', v_member));
end
$$;


--
-- Name: sync_member(jsonb, jsonb); Type: FUNCTION; Schema: functions; Owner: -
--

CREATE FUNCTION functions.sync_member(body jsonb, claims jsonb) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    v_member text := trim(coalesce(body ->> 'member_id', ''));
    v_caller uuid := case when claims ->> 'role' = 'authenticated' then nullif(claims ->> 'sub', '')::uuid end;
    v_address text := app_private.caller_address();
    v_failed text;
    v_user uuid;
    d public.device_sign_ins;
    m public.member_directory;
begin
    if v_member = '' then
        return app_private.sign_in_refusal(400, 'member_id is required');
    end if;
    v_failed := 'sync-member:failed:' || v_address || ':' || v_member;
    if not app_private.within_limit('sync-member:address:' || v_address, 600, interval '1 minute')
       or app_private.limit_reached(v_failed, 10, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    d := app_private.proven_device(v_member, body ->> 'device_token');
    if d.token_hash is null and body ->> 'device_token' is not null then
        perform app_private.within_limit(v_failed, 10, interval '10 minutes');
    end if;
    v_user := coalesce(d.user_id, v_caller);
    if v_user is null then
        return app_private.sign_in_refusal(401, 'A signed-in user or this device''s sign-in is required');
    end if;
    select * into m from public.member_directory where member_id = v_member;
    if m.member_id is null then
        return app_private.sign_in_answer(404, jsonb_build_object('success', false,
                                                                  'error', 'User not found in Memberstack'));
    end if;
    if d.token_hash is null and m.email is distinct from app_private.confirmed_email(v_user) then
        perform app_private.within_limit(v_failed, 10, interval '10 minutes');
        return app_private.sign_in_refusal(403, 'The member belongs to another account');
    end if;
    if exists (select 1 from public.users_auth where member_id = v_member and id <> v_user) then
        return app_private.sign_in_refusal(409, 'The member id is taken by another account');
    end if;
    insert into public.users_auth (id, member_id, email, first_name, last_name)
    values (v_user, v_member, (select lower(trim(email)) from auth.users where id = v_user), m.first_name, m.last_name)
    on conflict (id) do update set member_id = excluded.member_id,
                                   first_name = coalesce(users_auth.first_name, excluded.first_name),
                                   last_name = coalesce(users_auth.last_name, excluded.last_name)
     where users_auth.member_id is distinct from excluded.member_id
        or users_auth.first_name is null or users_auth.last_name is null;
    return app_private.sign_in_answer(200, jsonb_build_object('success', true));
end
$$;


--
-- Name: verify-and-fix-user-token(jsonb, jsonb); Type: FUNCTION; Schema: functions; Owner: -
--

CREATE FUNCTION functions."verify-and-fix-user-token"(body jsonb, claims jsonb) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    v_user uuid := case when claims ->> 'role' = 'authenticated' then nullif(claims ->> 'sub', '')::uuid end;
    v_fixed integer;
begin
    if v_user is null then
        return app_private.sign_in_refusal(401, 'A signed-in member is required');
    end if;
    update public.push_tokens set is_active = true where user_id = v_user and is_active is null;
    get diagnostics v_fixed = row_count;
    return app_private.sign_in_answer(200, jsonb_build_object(
        'fixed', v_fixed > 0,
        'fixed_count', v_fixed,
        'has_tokens', exists (select 1 from public.push_tokens where user_id = v_user and is_active)));
end
$$;


--
-- Name: account_address_taken(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.account_address_taken() RETURNS jsonb
    LANGUAGE sql IMMUTABLE
    SET search_path TO ''
    AS $$
    select jsonb_build_object('status', 409, 'body', jsonb_build_object('ok', false, 'error',
        'A user with this email address has already been registered.'))
$$;


--
-- Name: account_repaired(uuid, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.account_repaired(p_user uuid, p_member_id text) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    update public.users_auth set member_id = p_member_id where id = p_user;
    return app_private.sign_in_answer(200, jsonb_build_object('repaired', true));
end
$$;


--
-- Name: account_restored(uuid, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.account_restored(p_user uuid, p_email text) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    update public.users_auth set status = 'ACTIVE', deleted_at = null, email = lower(trim(p_email)), updated_at = now()
     where id = p_user;
    return jsonb_build_object('status', 200, 'body', jsonb_build_object('ok', true));
end
$$;


--
-- Name: account_to_repair(jsonb); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.account_to_repair(p_body jsonb) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    v_email text := lower(trim(coalesce(p_body ->> 'email', '')));
    v_address text := app_private.caller_address();
    m public.member_directory;
begin
    if not app_private.valid_email(v_email) then
        return app_private.sign_in_refusal(400, 'A valid email is required');
    end if;
    if not app_private.within_limit('auto-fix:address:' || v_address, 300, interval '10 minutes')
       or not app_private.within_limit('auto-fix:' || v_address || ':' || v_email, 3, interval '1 hour') then
        return app_private.too_many_requests();
    end if;
    select * into m from public.member_directory where email = v_email;
    if m.member_id is null or exists (select 1 from auth.users where lower(email) = v_email)
       or exists (select 1 from public.users_auth where member_id = m.member_id) then
        return app_private.sign_in_refusal(404, 'Nothing to repair');
    end if;
    return jsonb_build_object('create', jsonb_build_object(
        'email', v_email,
        'user_metadata', jsonb_strip_nulls(jsonb_build_object('first_name', m.first_name, 'last_name', m.last_name)),
        'app_metadata', jsonb_build_object('member_id', m.member_id)));
end
$$;


--
-- Name: account_to_restore(jsonb, jsonb); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.account_to_restore(p_body jsonb, p_claims jsonb) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $_$
declare
    v_id uuid;
    v_email text;
    v_password text;
    a public.users_auth;
begin
    perform set_config('request.jwt.claims', coalesce(p_claims, '{}'::jsonb)::text, true),
            set_config('request.jwt.claim.sub', coalesce(p_claims ->> 'sub', ''), true),
            set_config('request.jwt.claim.role', coalesce(p_claims ->> 'role', ''), true);
    if not app_private.caller_is_admin() then
        return jsonb_build_object('status', 403,
                                  'body', jsonb_build_object('ok', false, 'error', 'Administrator access required.'));
    end if;
    if p_body is null or jsonb_typeof(p_body) <> 'object' then
        return jsonb_build_object('status', 400, 'body', jsonb_build_object('ok', false, 'error',
            'The body must be an object with user_auth_id, new_email and new_password.'));
    end if;
    if jsonb_typeof(p_body -> 'user_auth_id') is distinct from 'string'
       or (p_body ->> 'user_auth_id') !~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
        return jsonb_build_object('status', 400,
                                  'body', jsonb_build_object('ok', false, 'error', 'user_auth_id must be an account id.'));
    end if;
    v_id := (p_body ->> 'user_auth_id')::uuid;
    if jsonb_typeof(p_body -> 'new_email') is distinct from 'string' then
        return jsonb_build_object('status', 400, 'body', jsonb_build_object('ok', false, 'error', 'Invalid email address.'));
    end if;
    v_email := lower(trim(p_body ->> 'new_email'));
    if not app_private.valid_email(v_email) then
        return jsonb_build_object('status', 400, 'body', jsonb_build_object('ok', false, 'error', 'Invalid email address.'));
    end if;
    if jsonb_typeof(p_body -> 'new_password') is distinct from 'string'
       or char_length(p_body ->> 'new_password') < 8 then
        return jsonb_build_object('status', 400, 'body', jsonb_build_object('ok', false, 'error',
            'The password must have at least 8 characters.'));
    end if;
    v_password := p_body ->> 'new_password';
    if octet_length(v_password) > 72 then
        return jsonb_build_object('status', 400, 'body', jsonb_build_object('ok', false, 'error',
            'The password may have at most 72 bytes.'));
    end if;

    select * into a from public.users_auth where id = v_id for update;
    if a.id is null then
        return jsonb_build_object('status', 404, 'body', jsonb_build_object('ok', false, 'error', 'Account not found.'));
    end if;
    if a.deleted_at is null and upper(a.status) <> 'DELETED' then
        return jsonb_build_object('status', 409,
                                  'body', jsonb_build_object('ok', false, 'error', 'The account is not deleted.'));
    end if;
    if exists (select from auth.users where lower(email) = v_email and id <> v_id) then
        return public.account_address_taken();
    end if;
    return jsonb_build_object('restore', jsonb_build_object('id', v_id, 'email', v_email));
end
$_$;


--
-- Name: admin_create_referral_code(text, text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.admin_create_referral_code(p_admin_id text, p_target_email text, p_code text) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $_$
declare
    wanted_email text := lower(btrim(coalesce(p_target_email, '')));
    normalised text := upper(btrim(coalesce(p_code, '')));
    owner uuid;
begin
    if auth.uid() is null or not app_private.is_admin() then
        return jsonb_build_object('success', false, 'error', 'Brak uprawnień');
    end if;
    if wanted_email = '' or normalised = '' then
        return jsonb_build_object('success', false, 'error', 'Email i kod są wymagane');
    end if;
    if normalised !~ '^[A-Z0-9]{3,30}$' then
        return jsonb_build_object('success', false, 'error', 'Kod musi mieć od 3 do 30 znaków: litery A-Z lub cyfry');
    end if;
    -- The row lock makes two creations for the same member take turns.
    select u.id into owner from public.users_auth u
     where lower(btrim(u.email)) = wanted_email and u.deleted_at is null
     order by u.created_at
     limit 1
       for update;
    if owner is null then
        return jsonb_build_object('success', false, 'error', 'Nie znaleziono użytkownika o podanym adresie email');
    end if;
    if exists (select from public.referral_codes c where c.user_id = owner) then
        return jsonb_build_object('success', false, 'error', 'Ten użytkownik ma już kod polecający');
    end if;
    begin
        insert into public.referral_codes (code, user_id) values (normalised, owner);
    exception when unique_violation then
        return jsonb_build_object('success', false, 'error', 'Ten kod już istnieje');
    end;
    return jsonb_build_object('success', true, 'code', normalised, 'error', null);
end
$_$;


--
-- Name: affiliate_set_vantage_id(text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.affiliate_set_vantage_id(p_target_user_id text, p_vantage_user_id text) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $_$
declare
    me uuid := auth.uid();
    target uuid;
    number text := btrim(coalesce(p_vantage_user_id, ''));
begin
    if me is null then
        return jsonb_build_object('success', false, 'error', 'Brak uprawnień');
    end if;
    begin
        target := btrim(coalesce(p_target_user_id, ''))::uuid;
    exception when invalid_text_representation then
        return jsonb_build_object('success', false, 'error', 'Nie znaleziono użytkownika');
    end;
    if not (app_private.is_admin() or app_private.is_manager()
            or exists (select from public.referrals r where r.referred_id = target and r.referrer_id = me)) then
        return jsonb_build_object('success', false, 'error', 'Brak uprawnień');
    end if;
    if number <> '' and number !~ '^[0-9]{1,20}$' then
        return jsonb_build_object('success', false, 'error', 'Vantage ID może zawierać tylko cyfry (najwyżej 20)');
    end if;
    update public.users_auth set vantage_user_id = nullif(number, ''), updated_at = now()
     where id = target and deleted_at is null;
    if not found then
        return jsonb_build_object('success', false, 'error', 'Nie znaleziono użytkownika');
    end if;
    return jsonb_build_object('success', true, 'error', null);
end
$_$;


--
-- Name: apply_referral_code(text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.apply_referral_code(p_code text) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    me uuid := auth.uid();
    normalised text := upper(trim(coalesce(p_code, '')));
    referrer uuid;
    existing text;
    created timestamptz;
begin
    if me is null then
        raise exception 'a referral can be recorded only for the signed-in user' using errcode = '42501';
    end if;
    -- The row lock makes two concurrent attributions of the same member take turns.
    select a.referred_by_code, a.created_at into existing, created from public.users_auth a where a.id = me for update;
    if not found then
        raise exception 'the caller has no account row' using errcode = 'P0002';
    end if;
    if existing is null then
        select r.referral_code into existing from public.referrals r where r.referred_id = me;
    end if;
    if existing is not null then
        return jsonb_build_object('success', false, 'reason', 'already_referred', 'referral_code', existing);
    end if;
    if created < now() - interval '1 hour' then
        return jsonb_build_object('success', false, 'reason', 'sign_up_window_closed');
    end if;
    if not app_private.within_limit('referral-code:' || me::text, 10, interval '1 hour') then
        return jsonb_build_object('success', false, 'reason', 'too_many_attempts');
    end if;
    select c.user_id into referrer from public.referral_codes c where c.code = normalised;
    if referrer is null then
        return jsonb_build_object('success', false, 'reason', 'unknown_code');
    end if;
    if referrer = me then
        return jsonb_build_object('success', false, 'reason', 'self_referral');
    end if;
    update public.users_auth
       set referred_by_code = normalised, referred_by_user_id = referrer, updated_at = now()
     where id = me;
    insert into public.referrals (referrer_id, referred_id, referral_code) values (referrer, me, normalised)
    on conflict (referred_id) do nothing;
    return jsonb_build_object('success', true, 'referrer_id', referrer, 'referral_code', normalised);
end
$$;


--
-- Name: auth_email_to_prove(jsonb); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.auth_email_to_prove(p_body jsonb) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    v_email text := lower(trim(coalesce(p_body ->> 'email', '')));
    v_password text := p_body ->> 'password';
    v_address text := app_private.caller_address();
    v_auth_email text;
begin
    if not app_private.valid_email(v_email) then
        return app_private.sign_in_refusal(400, 'A valid email is required');
    end if;
    if jsonb_typeof(p_body -> 'password') is distinct from 'string' or v_password = ''
       or octet_length(v_password) > 72 then
        return app_private.sign_in_refusal(400, 'The password is required');
    end if;
    if not app_private.within_limit('auth-email:address:' || v_address, 300, interval '10 minutes')
       or not app_private.within_limit('auth-email:' || v_address || ':' || v_email, 5, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    select lower(u.email) into v_auth_email
      from public.users_auth a join auth.users u on u.id = a.id
     where a.email = v_email and a.deleted_at is null and upper(a.status) <> 'DELETED'
       and lower(u.email) <> v_email and u.email_confirmed_at is not null
     limit 1;
    if v_auth_email is null then
        return app_private.sign_in_answer(200, jsonb_build_object('found', false));
    end if;
    return jsonb_build_object('prove', v_auth_email);
end
$$;


--
-- Name: avatar_stored(uuid, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.avatar_stored(p_user uuid, p_url text) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    update public.users_auth set avatar_url = p_url, updated_at = now() where id = p_user;
    return app_private.sign_in_answer(200, jsonb_build_object('avatarUrl', p_url));
end
$$;


--
-- Name: avatar_to_store(jsonb, jsonb); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.avatar_to_store(p_body jsonb, p_claims jsonb) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    v_user uuid := case when p_claims ->> 'role' = 'authenticated' then nullif(p_claims ->> 'sub', '')::uuid end;
    v_limit bigint := (select file_size_limit from storage.buckets where id = 'avatars');
    v_bytes bytea;
    v_type text;
begin
    if v_user is null or not exists (select 1 from public.users_auth where id = v_user and deleted_at is null) then
        return app_private.sign_in_refusal(401, 'A signed-in member is required');
    end if;
    if not app_private.within_limit('upload-avatar:' || v_user, 20, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    if jsonb_typeof(p_body -> 'fileBase64') is distinct from 'string' then
        return app_private.sign_in_refusal(400, 'fileBase64 is required');
    end if;
    -- base64 inflates by a third: refuse an oversized body before decoding it
    if char_length(p_body ->> 'fileBase64') > (v_limit * 4) / 3 + 4 then
        return app_private.sign_in_refusal(413, 'The image is larger than the limit of ' || v_limit || ' bytes');
    end if;
    begin
        v_bytes := decode(p_body ->> 'fileBase64', 'base64');
    exception when others then
        return app_private.sign_in_refusal(400, 'fileBase64 is not valid base64');
    end;
    if octet_length(v_bytes) = 0 then
        return app_private.sign_in_refusal(400, 'The image is empty');
    end if;
    if octet_length(v_bytes) > v_limit then
        return app_private.sign_in_refusal(413, 'The image is larger than the limit of ' || v_limit || ' bytes');
    end if;
    v_type := app_private.image_type(v_bytes);
    if v_type is null then
        return app_private.sign_in_refusal(415, 'Only PNG, JPEG and WebP images are accepted');
    end if;
    -- a fresh name keeps caches from showing the old one
    return jsonb_build_object(
        'store', jsonb_build_object(
            'name', v_user::text || '/avatar-' || encode(extensions.gen_random_bytes(8), 'hex') || '.'
                    || case v_type when 'image/png' then 'png' when 'image/jpeg' then 'jpg' else 'webp' end,
            'type', v_type),
        'previous', coalesce((select jsonb_agg(o.name order by o.name) from storage.objects o
                               where o.bucket_id = 'avatars' and o.name like v_user::text || '/avatar-%'), '[]'::jsonb));
end
$$;


--
-- Name: block_user_and_archive_messages(uuid, text, uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.block_user_and_archive_messages(p_user_id uuid, p_block_reason text, p_report_id uuid DEFAULT NULL::uuid) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    ids uuid[];
    archived integer;
    deleted integer;
begin
    if not app_private.is_admin() then
        return jsonb_build_object('success', false, 'error', 'only administrators may block members');
    end if;
    if p_user_id is null or not exists (select 1 from public.users_auth where id = p_user_id) then
        return jsonb_build_object('success', false, 'error', 'no such member');
    end if;
    if p_user_id = auth.uid() then
        return jsonb_build_object('success', false, 'error', 'administrators cannot block themselves');
    end if;
    if p_report_id is not null and not exists (select 1 from public.content_reports where id = p_report_id) then
        return jsonb_build_object('success', false, 'error', 'no such report');
    end if;
    if not exists (select 1 from public.admin_user_blocks where blocked_user_id = p_user_id and is_active) then
        insert into public.admin_user_blocks (blocked_user_id, block_reason, blocked_by, report_id)
        values (p_user_id, p_block_reason, auth.uid(), p_report_id);
    end if;
    select coalesce(array_agg(id), '{}') into ids from public.chat_messages where user_id = p_user_id;
    archived := app_private.archive_messages(ids, p_block_reason, p_report_id);
    delete from public.chat_messages where id = any (ids);
    get diagnostics deleted = row_count;
    if p_report_id is not null then
        perform app_private.resolve_report(p_report_id);
    end if;
    return jsonb_build_object('success', true, 'deleted_messages', deleted, 'archived_messages', archived);
end
$$;


--
-- Name: call_server_function(text, jsonb, boolean, jsonb); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.call_server_function(p_name text, p_body jsonb DEFAULT NULL::jsonb, p_check_only boolean DEFAULT false, p_claims jsonb DEFAULT NULL::jsonb) RETURNS jsonb
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $_$
declare
    v_function oid;
    v_claims jsonb := auth.jwt();
    answer jsonb;
begin
    select p.oid into v_function
      from pg_proc p join pg_namespace n on n.oid = p.pronamespace
     where n.nspname = 'functions' and p.proname = p_name
       and pg_get_function_identity_arguments(p.oid) = 'body jsonb, claims jsonb'
       and p.prorettype = 'jsonb'::regtype and not p.proretset;
    if v_function is null then
        raise sqlstate 'PT404' using message = 'Requested function was not found';
    end if;
    if p_claims is not null then
        if coalesce(auth.jwt() ->> 'role', '') <> 'service_role' then
            raise sqlstate 'PT403' using message = 'Only the service role may name the caller';
        end if;
        v_claims := p_claims;
        perform set_config('request.jwt.claims', v_claims::text, true),
                set_config('request.jwt.claim.sub', coalesce(v_claims ->> 'sub', ''), true),
                set_config('request.jwt.claim.role', coalesce(v_claims ->> 'role', ''), true),
                set_config('request.jwt.claim.email', coalesce(v_claims ->> 'email', ''), true);
    end if;
    -- A caller whose request itself is bad learns first that the function exists, as from the gateway.
    if p_check_only then
        return jsonb_build_object(
            'claims', v_claims,
            'as_service', not has_function_privilege('anon', v_function, 'execute')
                          and not has_function_privilege('authenticated', v_function, 'execute')
                          and has_function_privilege('service_role', v_function, 'execute'));
    end if;
    execute format('select functions.%I($1, $2)', p_name) into answer using p_body, v_claims;
    return answer;
end
$_$;


--
-- Name: cleanup_registration_blockers(text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.cleanup_registration_blockers(target_email text) RETURNS TABLE(action text, details text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    wanted text := lower(trim(coalesce(target_email, '')));
begin
    if coalesce(auth.role(), '') <> 'service_role'
       and (auth.uid() is null or wanted is distinct from app_private.auth_email(auth.uid()))
    then
        raise exception 'permission denied for cleanup_registration_blockers' using errcode = '42501';
    end if;
    return query
        with removed as (
            delete from public.users_auth a
             where lower(trim(a.email)) = wanted
               and not exists (select 1 from auth.users u where u.id = a.id)
            returning a.id
        )
        select 'deleted_orphan_account_row'::text, removed.id::text from removed;
end
$$;


--
-- Name: trader_analyses; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.trader_analyses (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    title text DEFAULT ''::text NOT NULL,
    subtitle text,
    content_md text,
    visibility text DEFAULT 'premium'::text,
    analysis_type text DEFAULT 'daily'::text,
    is_published boolean DEFAULT false,
    is_active boolean DEFAULT true NOT NULL,
    is_closed boolean DEFAULT false,
    status text DEFAULT 'open'::text,
    closed_reason text,
    close_status text,
    close_note text,
    published_at timestamp with time zone DEFAULT now() NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL,
    closed_at timestamp with time zone,
    cover_url text,
    tags text[] DEFAULT '{}'::text[] NOT NULL,
    author_id uuid DEFAULT auth.uid(),
    read_time_min integer,
    pin_order integer,
    title_en text,
    subtitle_en text,
    content_md_en text
);


--
-- Name: create_trader_analysis(text, text, text, text, text, jsonb); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.create_trader_analysis(p_title text, p_subtitle text, p_content_md text, p_visibility text, p_analysis_type text, p_sections jsonb DEFAULT '[]'::jsonb) RETURNS SETOF public.trader_analyses
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
declare
    v_row public.trader_analyses;
    v_section jsonb;
    v_position integer := 0;
    v_image text;
begin
    if p_sections is not null and jsonb_typeof(p_sections) <> 'array' then
        raise exception 'p_sections must be a list' using errcode = '22023';
    end if;
    insert into public.trader_analyses (title, subtitle, content_md, visibility, analysis_type, is_published,
                                        author_id, tags)
    values (btrim(coalesce(p_title, '')), nullif(btrim(coalesce(p_subtitle, '')), ''), btrim(coalesce(p_content_md, '')),
            p_visibility, p_analysis_type, true, auth.uid(), '{}')
    returning * into v_row;
    for v_section in select value from jsonb_array_elements(coalesce(p_sections, '[]')) loop
        if jsonb_typeof(v_section) <> 'object' or jsonb_typeof(v_section -> 'title') is distinct from 'string'
           or jsonb_typeof(v_section -> 'contentMd') is distinct from 'string' then
            raise exception 'section % needs a title and a contentMd text', v_position using errcode = '22023';
        end if;
        v_image := nullif(btrim(coalesce(v_section ->> 'imageUrl', '')), '');
        insert into public.trader_analysis_sections (analysis_id, title, content_md, image_url, display_order)
        values (v_row.id, btrim(v_section ->> 'title'), btrim(v_section ->> 'contentMd'), v_image, v_position);
        v_position := v_position + 1;
    end loop;
    return next v_row;
end
$$;


--
-- Name: delete_message_and_archive(uuid, uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.delete_message_and_archive(p_message_id uuid, p_report_id uuid DEFAULT NULL::uuid) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    if not app_private.is_admin() then
        return jsonb_build_object('success', false, 'error', 'only administrators may delete messages');
    end if;
    if p_message_id is null or not exists (select 1 from public.chat_messages where id = p_message_id) then
        return jsonb_build_object('success', false, 'error', 'no such message');
    end if;
    if p_report_id is not null and not exists (select 1 from public.content_reports where id = p_report_id) then
        return jsonb_build_object('success', false, 'error', 'no such report');
    end if;
    perform app_private.archive_messages(array[p_message_id], 'deleted by an administrator', p_report_id);
    delete from public.chat_messages where id = p_message_id;
    if p_report_id is not null then
        perform app_private.resolve_report(p_report_id);
    end if;
    return jsonb_build_object('success', true);
end
$$;


--
-- Name: device_session_to_open(jsonb); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.device_session_to_open(p_body jsonb) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    v_member text := trim(coalesce(p_body ->> 'member_id', ''));
    v_address text := app_private.caller_address();
    v_failed text;
    v_email text;
    v_banned timestamptz;
    d public.device_sign_ins;
    a public.users_auth;
begin
    if v_member = '' then
        return app_private.sign_in_refusal(400, 'member_id is required', 'Missing member_id');
    end if;
    v_failed := 'get-user-token:failed:' || v_address || ':' || v_member;
    if not app_private.within_limit('get-user-token:address:' || v_address, 600, interval '1 minute')
       or app_private.limit_reached(v_failed, 10, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    d := app_private.proven_device(v_member, p_body ->> 'device_token');
    if d.token_hash is null then
        perform app_private.within_limit(v_failed, 10, interval '10 minutes');
        return app_private.sign_in_refusal(401, 'This device cannot sign in for the member',
                                           'Sign in with your e-mail and password.');
    end if;
    select u.email, u.banned_until into v_email, v_banned from auth.users u where u.id = d.user_id;
    if v_banned is not null and v_banned > now() then
        return app_private.sign_in_refusal(401, 'This device cannot sign in for the member',
                                           'Sign in with your e-mail and password.');
    end if;
    select * into a from public.users_auth where id = d.user_id;
    if a.id is not null and (a.deleted_at is not null or upper(a.status) = 'DELETED') then
        update public.device_sign_ins set revoked_at = now() where user_id = d.user_id and revoked_at is null;
        return app_private.sign_in_answer(403, jsonb_build_object(
            'code', 'ACCOUNT_DELETED', 'error', 'Account deleted',
            'userMessage', 'This account has been deleted. Please register again.'));
    end if;
    if a.id is null or a.member_id <> v_member then
        return app_private.sign_in_refusal(404, 'User not found');
    end if;
    update public.device_sign_ins set revoked_at = now() where token_hash = d.token_hash;
    return jsonb_build_object('open_session', jsonb_build_object('user_id', d.user_id, 'email', v_email),
                              'device_token', app_private.issue_device_token(d.user_id, v_member),
                              'member_id', v_member);
end
$$;


--
-- Name: ensure_profile(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.ensure_profile() RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    if auth.uid() is null then
        raise exception 'not signed in' using errcode = '42501';
    end if;
    insert into public.user_profiles (user_id) values (auth.uid()) on conflict (user_id) do nothing;
end
$$;


--
-- Name: get_affiliate_referrals(text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.get_affiliate_referrals(p_affiliate_id text) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    me uuid := auth.uid();
    wanted text := lower(btrim(coalesce(p_affiliate_id, '')));
begin
    if me is null or (wanted <> me::text and not app_private.is_admin()) then
        raise exception 'permission denied for get_affiliate_referrals' using errcode = '42501';
    end if;
    return coalesce((
        select jsonb_agg(jsonb_build_object(
                   'user_id', u.id, 'email', u.email, 'first_name', u.first_name, 'last_name', u.last_name,
                   'membership_status', u.membership_status, 'vantage_user_id', u.vantage_user_id,
                   'created_at', u.created_at)
                   order by r.created_at desc, u.id)
          from public.referrals r
          join public.users_auth u on u.id = r.referred_id
         where r.referrer_id::text = wanted and u.deleted_at is null), '[]'::jsonb);
end
$$;


--
-- Name: get_chat_terms_accepted(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.get_chat_terms_accepted() RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select auth.uid() is not null
       and exists (select 1 from public.chat_terms_acceptance where user_id = auth.uid())
$$;


--
-- Name: get_online_count(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.get_online_count() RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select count(distinct user_id)::integer
      from public.push_tokens
     where is_active
       and user_id is not null
       and user_id <> '00000000-0000-0000-0000-000000000000'
       and last_seen_at >= now() - interval '300 seconds'
$$;


--
-- Name: get_quiz_leaderboard_top5(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.get_quiz_leaderboard_top5() RETURNS TABLE(member_id text, nickname text, total_points integer, total_correct integer, total_answered integer, accuracy_percentage numeric, rank_position integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    with best as (
        select t.*
          from app_private.quiz_member_totals t
         order by t.total_points desc, t.total_correct desc, t.last_answer_at asc
         fetch first 5 rows with ties
    ), placed as (
        select b.*, (rank() over (order by b.total_points desc, b.total_correct desc, b.last_answer_at asc))::integer
                        as rank_position
          from best b
    )
    select s.member_id, nullif(trim(p.nickname), ''), s.total_points, s.total_correct, s.total_answered,
           round(s.total_correct * 100.0 / s.total_answered, 2), s.rank_position
      from placed s
      left join public.users_auth u on u.member_id = s.member_id
      left join public.user_profiles p on p.user_id = u.id and p.visibility
     order by s.rank_position, s.member_id
     limit 5
$$;


--
-- Name: get_top_streak_users(integer); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.get_top_streak_users(limit_count integer DEFAULT 10) RETURNS TABLE(user_id uuid, current_streak integer, nickname text, cached_level integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select s.user_id, s.current_streak, p.nickname, s.cached_level
      from public.user_streaks s
      join public.users_auth u on u.id = s.user_id and u.deleted_at is null
      left join public.user_profiles p on p.user_id = s.user_id
     where coalesce(p.visibility, true)
       and s.current_streak > 0
       and s.last_active_date >= (now() at time zone 'Europe/Warsaw')::date - 1
     order by s.current_streak desc, s.updated_at asc
     limit least(greatest(coalesce(limit_count, 10), 0), 100)
$$;


--
-- Name: get_total_users_count(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.get_total_users_count() RETURNS TABLE(anon_count integer, free_count integer, premium_count integer, total_count integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    with staff as (
        select (select app_private.is_admin()) or (select app_private.is_manager()) as allowed
    ), live as (
        select u.membership_status from public.users_auth u
         where u.deleted_at is null and upper(u.status) <> 'DELETED'
    )
    select case when staff.allowed then
                    (select count(distinct t.device_id)::integer from public.push_tokens t
                      where t.is_active and t.device_id is not null
                        and (t.user_id is null or t.user_id = '00000000-0000-0000-0000-000000000000'))
           end,
           case when staff.allowed then (select count(*)::integer from live where membership_status = 'free') end,
           case when staff.allowed then (select count(*)::integer from live where membership_status = 'premium') end,
           (select count(*)::integer from live)
      from staff
$$;


--
-- Name: get_upcoming_event(text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.get_upcoming_event(p_user_status text DEFAULT NULL::text) RETURNS TABLE(id uuid, title text, description text, event_type text, meeting_link text, scheduled_at timestamp with time zone, duration_minutes integer, unlock_minutes_before integer, target_audience jsonb, is_live_now boolean, minutes_until_start integer, is_link_active boolean, has_meeting_link boolean)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    with caller as (select app_private.meeting_tier(p_user_status) as tier),
    next as (
        select e.*, e.scheduled_at + make_interval(mins => e.duration_minutes) as ends_at
          from public.scheduled_events e, caller c
         where e.scheduled_at + make_interval(mins => e.duration_minutes) > now()
           and c.tier = any (app_private.meeting_audience(e.target_audience))
         order by e.scheduled_at, e.id
         limit 1
    ), flagged as (
        select n.*,
               n.is_live_now
               or (now() >= n.scheduled_at - make_interval(mins => n.unlock_minutes_before) and now() < n.ends_at)
                   as link_active
          from next n
    )
    select f.id, f.title, f.description, f.event_type,
           case when f.link_active then f.meeting_link end,
           f.scheduled_at, f.duration_minutes, f.unlock_minutes_before, f.target_audience, f.is_live_now,
           trunc(extract(epoch from f.scheduled_at - now()) / 60)::integer,
           f.link_active,
           coalesce(f.meeting_link, '') <> ''
      from flagged f
$$;


--
-- Name: get_user_quiz_stats(text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.get_user_quiz_stats(p_member_id text) RETURNS TABLE(total_points integer, total_correct integer, total_answered integer, accuracy_percentage numeric, rank_position integer, points_by_category jsonb)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    if p_member_id is null
       or (p_member_id is distinct from app_private.current_member_id() and not app_private.is_admin()) then
        return;
    end if;
    return query
        select coalesce(s.total_points, 0), coalesce(s.total_correct, 0), coalesce(s.total_answered, 0),
               coalesce(s.accuracy_percentage, 0::numeric), coalesce(s.rank_position, 0),
               coalesce((select jsonb_object_agg(c.category, c.points)
                           from (select coalesce(r.category, 'ogolny') as category, sum(r.points)::integer as points
                                   from public.quiz_results r where r.member_id = p_member_id
                                  group by 1) c), '{}'::jsonb)
          from (select 1) one
          left join app_private.quiz_standings() s on s.member_id = p_member_id;
end
$$;


--
-- Name: get_user_streak(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.get_user_streak(p_user_id uuid) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    today date := (now() at time zone 'Europe/Warsaw')::date;
    s public.user_streaks;
begin
    perform app_private.check_streak_user(p_user_id);
    select * into s from public.user_streaks where user_id = p_user_id;
    if not found then
        return jsonb_build_object('user_id', p_user_id, 'current_streak', 0, 'longest_streak', 0,
                                  'last_active_date', null, 'cached_level', 0);
    end if;
    -- a streak not kept up yesterday or today has lapsed
    if s.last_active_date < today - 1 then
        s.current_streak := 0;
    end if;
    return app_private.streak_json(s);
end
$$;


--
-- Name: lookup_referral_code(text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.lookup_referral_code(p_code text) RETURNS TABLE(code text, user_id uuid)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    select c.code, c.user_id from public.referral_codes c
     where auth.uid() is not null and c.code = upper(btrim(coalesce(p_code, '')))
$$;


--
-- Name: mark_messages_viewed(text[], uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.mark_messages_viewed(p_message_ids text[], p_user_id uuid) RETURNS integer
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $_$
declare
    inserted integer;
begin
    if auth.uid() is null or p_user_id is distinct from auth.uid() then
        raise exception 'views can be marked only for the signed-in user' using errcode = '42501';
    end if;
    with wanted as (
        select distinct x::uuid as id
          from unnest(coalesce(p_message_ids, '{}')) x
         where x ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
    ), added as (
        insert into public.chat_message_views (message_id, user_id)
        select m.id, p_user_id from public.chat_messages m join wanted w on w.id = m.id
        on conflict do nothing
        returning message_id
    ), counted as (
        update public.chat_messages m set views_count = m.views_count + 1
          from added a where m.id = a.message_id
        returning 1
    )
    select count(*)::integer into inserted from counted;
    return inserted;
end
$_$;


--
-- Name: mark_signals_viewed(text[], uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.mark_signals_viewed(p_signal_ids text[], p_user_id uuid) RETURNS integer
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $_$
declare
    v_id uuid;
    v_text text;
    v_inserted integer;
    v_total integer := 0;
begin
    if auth.uid() is null or p_user_id is distinct from auth.uid() then
        raise exception 'signals can be marked viewed only for the signed-in user' using errcode = '42501';
    end if;
    foreach v_text in array coalesce(p_signal_ids, '{}'::text[]) loop
        if v_text !~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
            continue;
        end if;
        v_id := v_text::uuid;
        if not exists (select 1 from public.signals where id = v_id)
           and not exists (select 1 from public.brastow_signals where id = v_id) then
            continue;
        end if;
        insert into public.signal_views (signal_id, user_id) values (v_id, p_user_id)
            on conflict do nothing;
        get diagnostics v_inserted = row_count;
        if v_inserted > 0 then
            update public.signals set views_count = views_count + v_inserted where id = v_id;
            update public.brastow_signals set views_count = views_count + v_inserted where id = v_id;
            v_total := v_total + v_inserted;
        end if;
    end loop;
    return v_total;
end
$_$;


--
-- Name: merge_masterclass_progress(uuid, jsonb, jsonb, jsonb, text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.merge_masterclass_progress(p_user_id uuid, p_lessons_progress jsonb, p_notes jsonb, p_homework jsonb, p_last_viewed_module_id text, p_last_viewed_lesson_id text) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    lessons jsonb := coalesce(p_lessons_progress, '{}');
    notes jsonb := coalesce(p_notes, '{}');
    homework jsonb := coalesce(p_homework, '{}');
    problem text;
begin
    if auth.uid() is null or p_user_id is distinct from auth.uid() then
        raise exception 'masterclass progress can be saved only for the signed-in user' using errcode = '42501';
    end if;
    problem := app_private.masterclass_progress_problem(lessons, notes, homework);
    if problem is null and (char_length(p_last_viewed_module_id) > 64 or char_length(p_last_viewed_lesson_id) > 64) then
        problem := 'the last viewed module and lesson ids are at most 64 characters';
    end if;
    if problem is not null then
        raise exception '%', problem using errcode = '22023';
    end if;
    insert into public.masterclass_progress as m
        (user_id, lessons_progress, notes, homework, last_viewed_module_id, last_viewed_lesson_id, updated_at)
    values (p_user_id, lessons, notes, homework, p_last_viewed_module_id, p_last_viewed_lesson_id, now())
    on conflict (user_id) do update set
        lessons_progress = coalesce(m.lessons_progress, '{}') || excluded.lessons_progress,
        notes = coalesce(m.notes, '{}') || excluded.notes,
        homework = coalesce(m.homework, '{}') || excluded.homework,
        last_viewed_module_id = coalesce(excluded.last_viewed_module_id, m.last_viewed_module_id),
        last_viewed_lesson_id = coalesce(excluded.last_viewed_lesson_id, m.last_viewed_lesson_id),
        updated_at = now();
    return jsonb_build_object('success', true);
end
$$;


--
-- Name: migrate_push_tokens_for_user(text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.migrate_push_tokens_for_user(p_device_id text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    v_user uuid := auth.uid();
begin
    if v_user is null then
        raise exception 'push records can be moved only to a signed-in member' using errcode = '42501';
    end if;
    if not app_private.within_limit('migrate-push-tokens:' || v_user, 30, interval '10 minutes') then
        raise exception 'Too many requests, try again later' using errcode = 'PT429';
    end if;
    -- A blank id names no installation.
    if nullif(trim(coalesce(p_device_id, '')), '') is null then
        return;
    end if;
    update public.push_tokens
       set user_id = v_user
     where device_id = p_device_id
       and (user_id is null or user_id = '00000000-0000-0000-0000-000000000000');
end
$$;


--
-- Name: my_staff_lists(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.my_staff_lists() RETURNS jsonb
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
    with me as (
        select u.id from public.users_auth u
         where u.id = auth.uid() and u.deleted_at is null and upper(u.status) <> 'DELETED'
    )
    select jsonb_build_object(
        'heatmap', exists (select from me join public.staff_emails s on s.user_id = me.id and s.list = 'heatmap'),
        'manager', exists (select from me join public.staff_emails s on s.user_id = me.id and s.list = 'manager'),
        'admin', exists (select from me join public.users_auth u on u.id = me.id and u.is_admin))
$$;


--
-- Name: password_reset_done(bigint); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.password_reset_done(p_id bigint) RETURNS jsonb
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO ''
    AS $$
    update app_private.password_reset_codes set closed_at = now(), session_token = null where id = p_id;
    select app_private.reset_answer(200, jsonb_build_object('success', true));
$$;


--
-- Name: password_reset_proven(uuid, text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.password_reset_proven(p_user uuid, p_code text, p_session_token text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    v_salt bytea := extensions.gen_random_bytes(16);
begin
    update app_private.password_reset_codes set closed_at = now(), session_token = null
     where user_id = p_user and closed_at is null;
    insert into app_private.password_reset_codes (user_id, salt, code_hash, expires_at, session_token)
    values (p_user, v_salt, app_private.reset_code_hash(trim(p_code), v_salt), now() + interval '15 minutes',
            p_session_token);
end
$$;


--
-- Name: password_reset_step(jsonb); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.password_reset_step(p_body jsonb) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $_$
declare
    action text := coalesce(p_body ->> 'action', '');
    v_email text := lower(trim(coalesce(p_body ->> 'email', '')));
    v_code text := trim(coalesce(p_body ->> 'otp_code', ''));
    v_password text := p_body ->> 'new_password';
    v_user uuid;
    c app_private.password_reset_codes;
    refused constant jsonb := jsonb_build_object(
        'success', false, 'code', 'INVALID_CODE', 'error', 'Invalid or expired verification code',
        'userMessage', 'Invalid or expired verification code. Check the code or request a new one.');
begin
    if action not in ('generate', 'verify', 'reset') then
        return app_private.reset_answer(400, jsonb_build_object('success', false, 'error', 'Unknown action'));
    end if;
    if not app_private.valid_email(v_email) then
        return app_private.reset_answer(400, jsonb_build_object(
            'success', false, 'error', 'Invalid email address', 'userMessage', 'Invalid email address.'));
    end if;
    select u.id into v_user from auth.users u where lower(u.email) = v_email;
    if v_user is not null and exists (select from public.users_auth a where a.id = v_user
                                         and (a.deleted_at is not null or upper(a.status) = 'DELETED')) then
        v_user := null;
    end if;

    if action = 'generate' then
        if not app_private.within_limit('reset_code:email:' || v_email, 5, interval '15 minutes')
           or not app_private.within_limit('reset_code:address:' || app_private.caller_address(), 600, interval '10 minutes') then
            return app_private.reset_answer(429, jsonb_build_object(
                'success', false, 'error', 'Too many code requests. Wait a few minutes and try again.'));
        end if;
        if v_user is null then
            return app_private.reset_answer(200, jsonb_build_object('success', true));
        end if;
        update app_private.password_reset_codes set closed_at = now(), session_token = null
         where user_id = v_user and closed_at is null;
        return jsonb_build_object('recover', v_email);
    end if;

    if v_user is null or v_code = '' then
        return app_private.reset_answer(400, refused);
    end if;
    select * into c from app_private.password_reset_codes
     where user_id = v_user and closed_at is null and expires_at > now() and session_token is not null
     order by id desc limit 1
    for update;
    if c.id is null then
        return jsonb_build_object('verify', jsonb_build_object('user_id', v_user, 'email', v_email));
    end if;
    if not app_private.constant_time_equals(app_private.reset_code_hash(v_code, c.salt), c.code_hash) then
        update app_private.password_reset_codes
           set failed_attempts = failed_attempts + 1,
               closed_at = case when failed_attempts + 1 >= 5 then now() end,
               session_token = case when failed_attempts + 1 >= 5 then null else session_token end
         where id = c.id;
        return app_private.reset_answer(400, refused);
    end if;
    if action = 'reset' and (v_password is null or not app_private.password_meets_rules(v_password)) then
        return app_private.reset_answer(400, jsonb_build_object(
            'success', false, 'code', 'WEAK_PASSWORD', 'error', 'Password does not meet the requirements',
            'userMessage', 'Password is too weak. Use at least 9 characters with an uppercase letter (A-Z), '
                           || 'a lowercase letter (a-z) and a special character (!@#$%^&*(),.?":{}|<>).'));
    end if;
    return jsonb_build_object('proven', jsonb_build_object('id', c.id, 'user_id', v_user, 'session_token', c.session_token));
end
$_$;


--
-- Name: reset_quiz_results_for_user(text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.reset_quiz_results_for_user(p_member_id text, p_category text) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    caller text := app_private.current_member_id();
    deleted integer;
    remaining integer;
begin
    if caller is null or p_member_id is distinct from caller then
        return jsonb_build_object('success', false, 'error', 'forbidden');
    end if;
    delete from public.quiz_results r where r.member_id = caller and r.category = p_category;
    get diagnostics deleted = row_count;
    select count(*)::integer into remaining from public.questions q where q.category = p_category;
    return jsonb_build_object('success', true, 'deleted_count', deleted, 'remaining_questions', remaining,
                              'message', format('Deleted %s answers of category %s', deleted, p_category));
end
$$;


--
-- Name: set_chat_terms_accepted(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.set_chat_terms_accepted() RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
    if auth.uid() is null then
        raise exception 'not signed in' using errcode = '42501';
    end if;
    insert into public.chat_terms_acceptance (user_id) values (auth.uid())
    on conflict (user_id) do update set accepted_at = now();
end
$$;


--
-- Name: update_user_streak(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.update_user_streak(p_user_id uuid) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    today date := (now() at time zone 'Europe/Warsaw')::date;
    s public.user_streaks;
begin
    perform app_private.check_streak_user(p_user_id);
    insert into public.user_streaks (user_id, current_streak, longest_streak, last_active_date)
    values (p_user_id, 1, 1, today)
    on conflict (user_id) do update set
        current_streak = case
            when public.user_streaks.last_active_date = today then public.user_streaks.current_streak
            when public.user_streaks.last_active_date = today - 1 then public.user_streaks.current_streak + 1
            else 1 end,
        last_active_date = today,
        updated_at = now()
    returning * into s;
    update public.user_streaks set longest_streak = greatest(longest_streak, current_streak)
     where user_id = p_user_id returning * into s;
    return app_private.streak_json(s);
end
$$;


--
-- Name: upsert_chat_channel_mute(uuid, text, boolean); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.upsert_chat_channel_mute(p_user_id uuid, p_channel_id text, p_is_muted boolean) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
    v_channel text := lower(p_channel_id);
begin
    if auth.uid() is null or p_user_id is distinct from auth.uid() then
        raise exception 'mutes can be set only for the signed-in user' using errcode = '42501';
    end if;
    if v_channel is null or v_channel not in ('ogloszenia', 'dyskusja_free', 'analizy', 'community',
            'wyniki', 'velko_tradingroom', 'brastow_tradingroom', 'orvanta_ai_tradingroom', 'newsroom') then
        raise exception 'unknown channel %', p_channel_id using errcode = '22023';
    end if;
    insert into public.chat_channel_mute (user_id, channel_id, is_muted)
    values (p_user_id, v_channel, p_is_muted)
    on conflict (user_id, channel_id) do update
        set is_muted = excluded.is_muted, updated_at = now();
end
$$;


--
-- Name: verified_claims(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.verified_claims() RETURNS jsonb
    LANGUAGE sql STABLE
    SET search_path TO ''
    AS $$
    select coalesce(auth.jwt(), '{}'::jsonb)
$$;


--
-- Name: caller_limits; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.caller_limits (
    key text NOT NULL,
    window_start timestamp with time zone NOT NULL,
    hits integer NOT NULL
);


--
-- Name: user_profiles; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.user_profiles (
    user_id uuid NOT NULL,
    nickname text,
    visibility boolean DEFAULT true NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL,
    member_id text,
    bio text,
    instruments text[] DEFAULT '{}'::text[],
    sessions text[] DEFAULT '{}'::text[],
    strategy text,
    country_code text,
    CONSTRAINT user_profiles_bio_check CHECK ((char_length(bio) <= 2000)),
    CONSTRAINT user_profiles_country_code_check CHECK ((char_length(country_code) <= 8)),
    CONSTRAINT user_profiles_instruments_check CHECK ((cardinality(instruments) <= 20)),
    CONSTRAINT user_profiles_nickname_check CHECK ((char_length(nickname) <= 40)),
    CONSTRAINT user_profiles_nickname_printable CHECK ((nickname !~ '[[:cntrl:]]'::text)),
    CONSTRAINT user_profiles_sessions_check CHECK ((cardinality(sessions) <= 20)),
    CONSTRAINT user_profiles_strategy_check CHECK ((char_length(strategy) <= 2000))
);


--
-- Name: users_auth; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.users_auth (
    id uuid NOT NULL,
    member_id text NOT NULL,
    email text,
    first_name text,
    last_name text,
    bio text,
    avatar_url text,
    is_admin boolean DEFAULT false NOT NULL,
    status text DEFAULT 'ACTIVE'::text NOT NULL,
    deleted_at timestamp with time zone,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL,
    referred_by_code text,
    referred_by_user_id uuid,
    membership_status text DEFAULT 'free'::text NOT NULL,
    vantage_user_id text,
    real_email text,
    CONSTRAINT users_auth_bio_check CHECK ((char_length(bio) <= 2000)),
    CONSTRAINT users_auth_membership_status_check CHECK ((membership_status = ANY (ARRAY['free'::text, 'premium'::text]))),
    CONSTRAINT users_auth_real_email_check CHECK ((char_length(real_email) <= 320)),
    CONSTRAINT users_auth_vantage_user_id_check CHECK ((vantage_user_id ~ '^[0-9]{1,20}$'::text))
);


--
-- Name: chat_senders; Type: VIEW; Schema: app_private; Owner: -
--

CREATE VIEW app_private.chat_senders AS
 SELECT u.id AS user_id,
    NULLIF(btrim(p.nickname), ''::text) AS nickname,
    p.country_code,
    u.avatar_url,
        CASE
            WHEN (s.last_active_date >= (((now() AT TIME ZONE 'Europe/Warsaw'::text))::date - 1)) THEN s.current_streak
            ELSE 0
        END AS streak,
    s.cached_level AS level
   FROM ((public.users_auth u
     LEFT JOIN public.user_profiles p ON ((p.user_id = u.id)))
     LEFT JOIN public.user_streaks s ON ((s.user_id = u.id)))
  WHERE (u.deleted_at IS NULL);


--
-- Name: in_house_traders; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.in_house_traders (
    user_id uuid NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Name: password_reset_codes; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.password_reset_codes (
    id bigint NOT NULL,
    user_id uuid NOT NULL,
    salt bytea NOT NULL,
    code_hash bytea NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    expires_at timestamp with time zone NOT NULL,
    failed_attempts integer DEFAULT 0 NOT NULL,
    closed_at timestamp with time zone,
    session_token text
);


--
-- Name: password_reset_codes_id_seq; Type: SEQUENCE; Schema: app_private; Owner: -
--

ALTER TABLE app_private.password_reset_codes ALTER COLUMN id ADD GENERATED ALWAYS AS IDENTITY (
    SEQUENCE NAME app_private.password_reset_codes_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1
);


--
-- Name: quiz_member_totals; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.quiz_member_totals (
    member_id text NOT NULL,
    total_points integer NOT NULL,
    total_correct integer NOT NULL,
    total_answered integer NOT NULL,
    last_answer_at timestamp with time zone NOT NULL,
    CONSTRAINT quiz_member_totals_total_answered_check CHECK ((total_answered > 0))
);


--
-- Name: admin_user_blocks; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.admin_user_blocks (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    blocked_user_id uuid NOT NULL,
    is_active boolean DEFAULT true NOT NULL,
    block_reason text,
    blocked_at timestamp with time zone DEFAULT now() NOT NULL,
    blocked_by uuid,
    report_id uuid,
    unblocked_at timestamp with time zone,
    unblocked_by uuid
);


--
-- Name: app_client_logs; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.app_client_logs (
    id bigint NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    user_id uuid,
    platform text,
    event text NOT NULL,
    payload jsonb,
    CONSTRAINT app_client_logs_event_check CHECK ((char_length(event) <= 200)),
    CONSTRAINT app_client_logs_payload_check CHECK ((pg_column_size(payload) <= 16384)),
    CONSTRAINT app_client_logs_platform_check CHECK ((char_length(platform) <= 40))
);


--
-- Name: app_client_logs_id_seq; Type: SEQUENCE; Schema: public; Owner: -
--

ALTER TABLE public.app_client_logs ALTER COLUMN id ADD GENERATED ALWAYS AS IDENTITY (
    SEQUENCE NAME public.app_client_logs_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1
);


--
-- Name: app_errors; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.app_errors (
    id bigint NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    user_id uuid,
    email text,
    member_id text,
    screen_name text,
    error_message text,
    stack_trace text,
    error_type text,
    device_info jsonb,
    CONSTRAINT app_errors_device_info_check CHECK ((pg_column_size(device_info) <= 8192)),
    CONSTRAINT app_errors_email_check CHECK ((char_length(email) <= 320)),
    CONSTRAINT app_errors_error_message_check CHECK ((char_length(error_message) <= 20000)),
    CONSTRAINT app_errors_error_type_check CHECK ((char_length(error_type) <= 100)),
    CONSTRAINT app_errors_member_id_check CHECK ((char_length(member_id) <= 64)),
    CONSTRAINT app_errors_screen_name_check CHECK ((char_length(screen_name) <= 200)),
    CONSTRAINT app_errors_stack_trace_check CHECK ((char_length(stack_trace) <= 100000))
);


--
-- Name: app_errors_id_seq; Type: SEQUENCE; Schema: public; Owner: -
--

ALTER TABLE public.app_errors ALTER COLUMN id ADD GENERATED ALWAYS AS IDENTITY (
    SEQUENCE NAME public.app_errors_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1
);


--
-- Name: app_versions; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.app_versions (
    platform text NOT NULL,
    latest_version text NOT NULL,
    build_number integer DEFAULT 0 NOT NULL,
    force_update boolean DEFAULT false NOT NULL,
    download_url text,
    updated_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT app_versions_build_number_check CHECK ((build_number >= 0)),
    CONSTRAINT app_versions_download_url_check CHECK (((download_url IS NULL) OR (download_url ~ '^https://[^/\s]+/'::text))),
    CONSTRAINT app_versions_latest_version_check CHECK ((latest_version ~ '^[0-9]+(\.[0-9]+){0,3}$'::text))
);


--
-- Name: brastow_signals; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.brastow_signals (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    is_active boolean DEFAULT true NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    symbol text DEFAULT ''::text NOT NULL,
    type text DEFAULT 'BUY'::text NOT NULL,
    entry text DEFAULT ''::text NOT NULL,
    sl numeric,
    tp numeric,
    sl_original text,
    tp_original text,
    image_url text,
    chart_url text,
    note text,
    description text,
    description_en text,
    legal_note text,
    entry_type text,
    result text,
    closed_at timestamp with time zone,
    updated_at timestamp with time zone,
    views_count integer DEFAULT 0 NOT NULL,
    is_free boolean DEFAULT false NOT NULL
);


--
-- Name: brastow_signals_updates; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.brastow_signals_updates (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    signal_id uuid NOT NULL,
    message text NOT NULL,
    message_en text,
    text text,
    screenshot_url text,
    "timestamp" timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Name: broker_highlight; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.broker_highlight (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    bonus_text text NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT broker_highlight_bonus_text_check CHECK ((char_length(bonus_text) <= 500))
);


--
-- Name: chat_broadcasters; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.chat_broadcasters (
    user_id uuid NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Name: chat_channel_mute; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.chat_channel_mute (
    user_id uuid NOT NULL,
    channel_id text NOT NULL,
    is_muted boolean,
    updated_at timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Name: chat_message_reactions; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.chat_message_reactions (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    message_id uuid NOT NULL,
    user_id uuid NOT NULL,
    emoji text NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    chat_id uuid,
    CONSTRAINT chat_message_reactions_emoji_check CHECK (((char_length(emoji) >= 1) AND (char_length(emoji) <= 32)))
);

ALTER TABLE ONLY public.chat_message_reactions REPLICA IDENTITY FULL;


--
-- Name: chat_message_reaction_counts; Type: VIEW; Schema: public; Owner: -
--

CREATE VIEW public.chat_message_reaction_counts WITH (security_invoker='true') AS
 SELECT r.message_id,
    r.emoji,
    (count(*))::integer AS reaction_count,
    array_agg(r.user_id ORDER BY r.created_at, r.id) AS user_ids
   FROM public.chat_message_reactions r
  GROUP BY r.message_id, r.emoji;


--
-- Name: chat_message_views; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.chat_message_views (
    message_id uuid NOT NULL,
    user_id uuid NOT NULL,
    viewed_at timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Name: chat_messages_archive; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.chat_messages_archive (
    id uuid NOT NULL,
    chat_id uuid NOT NULL,
    user_id uuid NOT NULL,
    content text,
    body text,
    image_url text,
    message_type text,
    reply_to_message_id uuid,
    metadata jsonb,
    created_at timestamp with time zone,
    edited_at timestamp with time zone,
    archived_at timestamp with time zone DEFAULT now() NOT NULL,
    archived_by uuid,
    archive_reason text,
    report_id uuid
);


--
-- Name: chat_messages_v; Type: VIEW; Schema: public; Owner: -
--

CREATE VIEW public.chat_messages_v WITH (security_invoker='true') AS
 SELECT m.id,
    m.chat_id,
    m.user_id,
    m.user_id AS sender_user_id,
    COALESCE(m.body, m.content, ''::text) AS body,
    m.content,
    m.image_url,
    m.message_type,
    m.created_at,
    m.updated_at,
    m.edited_at,
    m.is_edited,
    s.avatar_url AS sender_avatar_url,
    s.nickname AS sender_display_name,
    m.views_count,
    m.metadata,
    m.reply_to_message_id,
        CASE
            WHEN (r.id IS NOT NULL) THEN COALESCE(r.body, r.content, ''::text)
            ELSE NULL::text
        END AS reply_to_body,
    r.user_id AS reply_to_user_id,
    rs.nickname AS reply_to_sender_display_name,
    r.image_url AS reply_to_image_url,
    r.message_type AS reply_to_message_type,
    s.streak AS sender_streak,
    s.level AS sender_level,
    s.country_code AS sender_country_code,
    rs.country_code AS reply_to_sender_country_code,
    m.is_translated,
    m.original_content,
    m.original_language,
    m.source_message_id
   FROM (((public.chat_messages m
     LEFT JOIN app_private.chat_senders s ON ((s.user_id = m.user_id)))
     LEFT JOIN public.chat_messages r ON ((r.id = m.reply_to_message_id)))
     LEFT JOIN app_private.chat_senders rs ON ((rs.user_id = r.user_id)));


--
-- Name: chat_terms_acceptance; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.chat_terms_acceptance (
    user_id uuid NOT NULL,
    accepted_at timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Name: chats; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.chats (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    name text NOT NULL,
    type text DEFAULT 'group'::text NOT NULL,
    description text,
    is_archived boolean DEFAULT false NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    language text,
    linked_chat_id uuid,
    CONSTRAINT chats_language_check CHECK ((language = ANY (ARRAY['pl'::text, 'en'::text])))
);


--
-- Name: community_profiles; Type: VIEW; Schema: public; Owner: -
--

CREATE VIEW public.community_profiles WITH (security_barrier='true') AS
 SELECT p.user_id,
    p.nickname,
    p.country_code,
    p.visibility,
        CASE
            WHEN t.trader THEN p.bio
            ELSE NULL::text
        END AS bio,
        CASE
            WHEN t.trader THEN p.instruments
            ELSE NULL::text[]
        END AS instruments,
        CASE
            WHEN t.trader THEN p.sessions
            ELSE NULL::text[]
        END AS sessions,
        CASE
            WHEN t.trader THEN p.strategy
            ELSE NULL::text
        END AS strategy
   FROM ((public.user_profiles p
     JOIN public.users_auth u ON (((u.id = p.user_id) AND (u.deleted_at IS NULL))))
     CROSS JOIN LATERAL ( SELECT app_private.is_in_house_trader(p.user_id) AS trader) t)
  WHERE (t.trader OR ((auth.uid() IS NOT NULL) AND (p.visibility OR (p.user_id = auth.uid()))));


--
-- Name: content_reports; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.content_reports (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    message_id uuid,
    message_text text,
    offender_user_id uuid,
    reported_by uuid DEFAULT auth.uid() NOT NULL,
    reason text,
    status text DEFAULT 'new'::text NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    resolved_at timestamp with time zone,
    resolved_by uuid,
    CONSTRAINT content_reports_message_text_check CHECK ((char_length(message_text) <= 10000)),
    CONSTRAINT content_reports_reason_check CHECK ((char_length(reason) <= 500))
);


--
-- Name: daily_market_overview; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.daily_market_overview (
    date date NOT NULL,
    macro_data text[] DEFAULT '{}'::text[] NOT NULL,
    market_analysis text[] DEFAULT '{}'::text[] NOT NULL,
    general_context text[] DEFAULT '{}'::text[] NOT NULL,
    macro_data_en text[] DEFAULT '{}'::text[] NOT NULL,
    market_analysis_en text[] DEFAULT '{}'::text[] NOT NULL,
    general_context_en text[] DEFAULT '{}'::text[] NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Name: daily_summary; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.daily_summary (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    user_id uuid NOT NULL,
    summary_date date NOT NULL,
    daily_pnl double precision DEFAULT 0,
    daily_volatility double precision DEFAULT 0,
    daily_change_percent double precision DEFAULT 0,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL
);

ALTER TABLE ONLY public.daily_summary REPLICA IDENTITY FULL;


--
-- Name: fear_greed_index; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.fear_greed_index (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    scraped_at timestamp with time zone DEFAULT now() NOT NULL,
    current_value integer,
    previous_close integer,
    one_week_ago integer,
    one_month_ago integer,
    one_year_ago integer,
    last_updated timestamp with time zone,
    sentiment text
);


--
-- Name: fedwatch_snapshots; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.fedwatch_snapshots (
    id integer NOT NULL,
    meeting_date date NOT NULL,
    ease_probability double precision,
    no_change_probability double precision,
    hike_probability double precision,
    current_rate text,
    target_rate_probabilities jsonb DEFAULT '[]'::jsonb NOT NULL,
    last_updated timestamp with time zone,
    captured_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT fedwatch_snapshots_target_rate_probabilities_check CHECK ((jsonb_typeof(target_rate_probabilities) = 'array'::text))
);


--
-- Name: fedwatch_snapshots_id_seq; Type: SEQUENCE; Schema: public; Owner: -
--

ALTER TABLE public.fedwatch_snapshots ALTER COLUMN id ADD GENERATED ALWAYS AS IDENTITY (
    SEQUENCE NAME public.fedwatch_snapshots_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1
);


--
-- Name: feer_greed_index; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.feer_greed_index (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    scraped_at timestamp with time zone DEFAULT now() NOT NULL,
    current_value integer,
    previous_close integer,
    one_week_ago integer,
    one_month_ago integer,
    one_year_ago integer,
    last_updated timestamp with time zone,
    sentiment text
);


--
-- Name: macro_news; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.macro_news (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    event_time timestamp with time zone,
    event text,
    currency text,
    impact text,
    previous text,
    forecast text,
    actual text,
    description_ai text,
    ai_definition text,
    ai_market_impact text,
    ai_asset_reaction text,
    ai_sentiment_context text,
    trading_reaction_ai text,
    fear_greed_index_value integer,
    fear_greed_comment_ai text,
    ai_response text,
    ai_explanation jsonb,
    ai_explanation_en jsonb,
    ai_post_publication jsonb,
    ai_post_publication_en jsonb,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Name: manager_user_directory; Type: VIEW; Schema: public; Owner: -
--

CREATE VIEW public.manager_user_directory WITH (security_barrier='true') AS
 SELECT u.id,
    u.email,
    u.first_name,
    u.last_name,
    u.membership_status,
    u.is_admin,
    u.created_at,
    u.avatar_url,
    u.vantage_user_id
   FROM public.users_auth u
  WHERE ((u.deleted_at IS NULL) AND (upper(u.status) <> 'DELETED'::text) AND (( SELECT app_private.is_manager() AS is_manager) OR ( SELECT app_private.is_admin() AS is_admin)));


--
-- Name: manual_notifications; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.manual_notifications (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    title text NOT NULL,
    body text NOT NULL,
    target_audience jsonb,
    target_language text,
    external_url text,
    target_screen text DEFAULT 'home'::text NOT NULL,
    created_by uuid DEFAULT auth.uid(),
    is_sent boolean DEFAULT false NOT NULL,
    sent_at timestamp with time zone,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT manual_notifications_body_check CHECK ((((char_length(body) >= 1) AND (char_length(body) <= 500)) AND (btrim(body) <> ''::text))),
    CONSTRAINT manual_notifications_external_url_check CHECK ((external_url ~ '^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]{1,5})?([/?#][^[:space:]]*)?$'::text)),
    CONSTRAINT manual_notifications_target_audience_check CHECK (app_private.is_push_audience(target_audience)),
    CONSTRAINT manual_notifications_target_language_check CHECK ((target_language = ANY (ARRAY['pl'::text, 'en'::text]))),
    CONSTRAINT manual_notifications_target_screen_check CHECK ((target_screen = ANY (ARRAY['home'::text, 'signals'::text, 'macro'::text, 'social'::text, 'profile'::text]))),
    CONSTRAINT manual_notifications_title_check CHECK ((((char_length(title) >= 1) AND (char_length(title) <= 100)) AND (btrim(title) <> ''::text)))
);


--
-- Name: masterclass_lessons; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.masterclass_lessons (
    lesson_id text NOT NULL,
    module_id text NOT NULL,
    CONSTRAINT masterclass_lessons_lesson_id_check CHECK ((lesson_id ~ '^[A-Za-z0-9_-]{1,64}$'::text)),
    CONSTRAINT masterclass_lessons_module_id_check CHECK ((module_id ~ '^[A-Za-z0-9_-]{1,64}$'::text))
);


--
-- Name: masterclass_progress; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.masterclass_progress (
    user_id uuid NOT NULL,
    lessons_progress jsonb DEFAULT '{}'::jsonb NOT NULL,
    notes jsonb DEFAULT '{}'::jsonb NOT NULL,
    homework jsonb DEFAULT '{}'::jsonb NOT NULL,
    last_viewed_module_id text,
    last_viewed_lesson_id text,
    updated_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT masterclass_progress_homework_check CHECK ((jsonb_typeof(homework) = 'object'::text)),
    CONSTRAINT masterclass_progress_lessons_progress_check CHECK ((jsonb_typeof(lessons_progress) = 'object'::text)),
    CONSTRAINT masterclass_progress_notes_check CHECK ((jsonb_typeof(notes) = 'object'::text))
);


--
-- Name: member_avatars; Type: VIEW; Schema: public; Owner: -
--

CREATE VIEW public.member_avatars AS
 SELECT u.id,
    u.avatar_url
   FROM public.users_auth u
  WHERE (u.deleted_at IS NULL);


--
-- Name: member_directory; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.member_directory (
    member_id text NOT NULL,
    email text NOT NULL,
    first_name text,
    last_name text,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT member_directory_email_check CHECK ((email = lower(TRIM(BOTH FROM email)))),
    CONSTRAINT member_directory_member_id_check CHECK ((member_id ~ '^mem_[A-Za-z0-9_]{1,60}$'::text))
);


--
-- Name: morning_psych_tests; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.morning_psych_tests (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    user_id uuid NOT NULL,
    test_date date DEFAULT CURRENT_DATE NOT NULL,
    starting_balance double precision,
    created_at timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Name: news; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.news (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    title text,
    "timestamp" timestamp with time zone,
    country text,
    currency text,
    ai_explanation jsonb,
    ai_explanation_en jsonb,
    created_at timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Name: notifications_outbox; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.notifications_outbox (
    id bigint NOT NULL,
    event_type text NOT NULL,
    payload jsonb DEFAULT '{}'::jsonb NOT NULL,
    created_at timestamp with time zone DEFAULT now(),
    source_table text,
    source_id text,
    target_user_id uuid,
    CONSTRAINT notifications_outbox_payload_check CHECK ((jsonb_typeof(payload) = 'object'::text))
);


--
-- Name: notifications_outbox_id_seq; Type: SEQUENCE; Schema: public; Owner: -
--

CREATE SEQUENCE public.notifications_outbox_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1;


--
-- Name: notifications_outbox_id_seq; Type: SEQUENCE OWNED BY; Schema: public; Owner: -
--

ALTER SEQUENCE public.notifications_outbox_id_seq OWNED BY public.notifications_outbox.id;


--
-- Name: orderbook_snapshots; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.orderbook_snapshots (
    id bigint NOT NULL,
    "timestamp" bigint NOT NULL,
    symbol text NOT NULL,
    bids jsonb,
    asks jsonb
);


--
-- Name: orderbook_snapshots_id_seq; Type: SEQUENCE; Schema: public; Owner: -
--

ALTER TABLE public.orderbook_snapshots ALTER COLUMN id ADD GENERATED ALWAYS AS IDENTITY (
    SEQUENCE NAME public.orderbook_snapshots_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1
);


--
-- Name: position_updates; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.position_updates (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    journal_entry_id uuid NOT NULL,
    user_id uuid NOT NULL,
    update_time timestamp with time zone DEFAULT now() NOT NULL,
    update_text text DEFAULT ''::text NOT NULL,
    emotions_during text[] DEFAULT '{}'::text[] NOT NULL,
    emotions_description text,
    screenshot_url text,
    created_at timestamp with time zone DEFAULT now() NOT NULL
);

ALTER TABLE ONLY public.position_updates REPLICA IDENTITY FULL;


--
-- Name: push_tokens; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.push_tokens (
    id bigint NOT NULL,
    user_id uuid,
    device_id text,
    device_token text,
    language text DEFAULT 'pl'::text,
    is_active boolean DEFAULT true,
    last_seen_at timestamp with time zone
);


--
-- Name: push_tokens_id_seq; Type: SEQUENCE; Schema: public; Owner: -
--

CREATE SEQUENCE public.push_tokens_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1;


--
-- Name: push_tokens_id_seq; Type: SEQUENCE OWNED BY; Schema: public; Owner: -
--

ALTER SEQUENCE public.push_tokens_id_seq OWNED BY public.push_tokens.id;


--
-- Name: questions; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.questions (
    id text NOT NULL,
    question text NOT NULL,
    options text[] NOT NULL,
    correct_index integer NOT NULL,
    category text,
    explanation text,
    question_en text,
    options_en text[],
    explanation_en text,
    CONSTRAINT questions_correct_index_in_options CHECK (((correct_index >= 0) AND (correct_index < cardinality(options)))),
    CONSTRAINT questions_options_are_texts CHECK ((array_position(options, NULL::text) IS NULL)),
    CONSTRAINT questions_options_en_match CHECK (((options_en IS NULL) OR ((cardinality(options_en) = cardinality(options)) AND (array_position(options_en, NULL::text) IS NULL))))
);


--
-- Name: quiz_results; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.quiz_results (
    id bigint NOT NULL,
    member_id text NOT NULL,
    user_id text,
    question_id text,
    category text,
    correct boolean DEFAULT false NOT NULL,
    selected_index integer,
    points integer DEFAULT 0 NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Name: quiz_results_id_seq; Type: SEQUENCE; Schema: public; Owner: -
--

ALTER TABLE public.quiz_results ALTER COLUMN id ADD GENERATED ALWAYS AS IDENTITY (
    SEQUENCE NAME public.quiz_results_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1
);


--
-- Name: referral_codes; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.referral_codes (
    code text NOT NULL,
    user_id uuid NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    broker_link text,
    whatsapp text,
    telegram text,
    instagram text,
    CONSTRAINT referral_codes_code_check CHECK (((code = upper(code)) AND ((char_length(code) >= 3) AND (char_length(code) <= 32))))
);


--
-- Name: TABLE referral_codes; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.referral_codes IS 'Referral codes and their owners. gateway:lookup-by=code gateway:owned-by=user_id gateway:list-guard=referral_codes_listing';


--
-- Name: referrals; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.referrals (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    referrer_id uuid NOT NULL,
    referred_id uuid NOT NULL,
    referral_code text NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT referrals_check CHECK ((referrer_id <> referred_id))
);


--
-- Name: scheduled_events; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.scheduled_events (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    title text DEFAULT 'Spotkanie'::text NOT NULL,
    description text,
    event_type text DEFAULT 'zoom'::text NOT NULL,
    meeting_link text,
    scheduled_at timestamp with time zone NOT NULL,
    duration_minutes integer DEFAULT 60 NOT NULL,
    unlock_minutes_before integer DEFAULT 15 NOT NULL,
    target_audience jsonb,
    is_live_now boolean DEFAULT false NOT NULL,
    created_by uuid,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT scheduled_events_audience_not_empty CHECK (((target_audience IS NULL) OR (jsonb_typeof(target_audience) <> 'array'::text) OR (jsonb_array_length(target_audience) > 0))),
    CONSTRAINT scheduled_events_duration_minutes_check CHECK ((duration_minutes > 0)),
    CONSTRAINT scheduled_events_meeting_link_https CHECK (((meeting_link IS NULL) OR (meeting_link = ''::text) OR (meeting_link ~ '^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]{1,5})?([/?#][^[:space:]]*)?$'::text))),
    CONSTRAINT scheduled_events_target_audience_check CHECK (((target_audience IS NULL) OR (jsonb_typeof(target_audience) = 'string'::text) OR ((jsonb_typeof(target_audience) = 'array'::text) AND (NOT jsonb_path_exists(target_audience, '$[*]?(@.type() != "string")'::jsonpath))))),
    CONSTRAINT scheduled_events_unlock_minutes_before_check CHECK ((unlock_minutes_before >= 0))
);


--
-- Name: signal_views; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.signal_views (
    signal_id uuid NOT NULL,
    user_id uuid NOT NULL,
    viewed_at timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Name: signals; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.signals (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    is_active boolean DEFAULT true NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    symbol text DEFAULT ''::text NOT NULL,
    type text DEFAULT 'BUY'::text NOT NULL,
    entry text DEFAULT ''::text NOT NULL,
    sl numeric,
    tp numeric,
    sl_original text,
    tp_original text,
    image_url text,
    chart_url text,
    note text,
    description text,
    description_en text,
    legal_note text,
    entry_type text,
    result text,
    closed_at timestamp with time zone,
    updated_at timestamp with time zone,
    views_count integer DEFAULT 0 NOT NULL,
    is_free boolean DEFAULT false NOT NULL,
    is_free_signal boolean NOT NULL
);


--
-- Name: signals_updates; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.signals_updates (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    signal_id uuid NOT NULL,
    message text NOT NULL,
    message_en text,
    text text,
    screenshot_url text,
    "timestamp" timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Name: social_friend_invites; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.social_friend_invites (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    sender_user_id uuid NOT NULL,
    receiver_user_id uuid NOT NULL,
    sender_display_name text,
    sender_avatar_url text,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    status text DEFAULT 'pending'::text NOT NULL,
    CONSTRAINT social_friend_invites_check CHECK ((sender_user_id <> receiver_user_id)),
    CONSTRAINT social_friend_invites_status_check CHECK ((status = ANY (ARRAY['pending'::text, 'accepted'::text, 'declined'::text])))
);


--
-- Name: social_friends_v; Type: VIEW; Schema: public; Owner: -
--

CREATE VIEW public.social_friends_v WITH (security_invoker='true') AS
 SELECT (social_friend_invites.sender_user_id)::text AS user_id,
    (social_friend_invites.receiver_user_id)::text AS friend_id
   FROM public.social_friend_invites
  WHERE (social_friend_invites.status = 'accepted'::text)
UNION
 SELECT (social_friend_invites.receiver_user_id)::text AS user_id,
    (social_friend_invites.sender_user_id)::text AS friend_id
   FROM public.social_friend_invites
  WHERE (social_friend_invites.status = 'accepted'::text);


--
-- Name: staff_emails; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.staff_emails (
    list text NOT NULL,
    email text NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    user_id uuid,
    CONSTRAINT staff_emails_email_check CHECK (((email = lower(TRIM(BOTH FROM email))) AND (email ~~ '%_@_%'::text))),
    CONSTRAINT staff_emails_list_check CHECK ((list = ANY (ARRAY['heatmap'::text, 'manager'::text])))
);


--
-- Name: trader_analysis_sections; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.trader_analysis_sections (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    analysis_id uuid NOT NULL,
    title text,
    title_en text,
    content_md text,
    content_md_en text,
    image_url text,
    display_order integer NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone
);


--
-- Name: trader_analysis_updates; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.trader_analysis_updates (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    analysis_id uuid NOT NULL,
    message_md text NOT NULL,
    message_md_en text,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Name: trades; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.trades (
    id bigint NOT NULL,
    "timestamp" bigint NOT NULL,
    symbol text NOT NULL,
    price double precision NOT NULL,
    quantity double precision NOT NULL,
    side text NOT NULL
);


--
-- Name: trades_id_seq; Type: SEQUENCE; Schema: public; Owner: -
--

ALTER TABLE public.trades ALTER COLUMN id ADD GENERATED ALWAYS AS IDENTITY (
    SEQUENCE NAME public.trades_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1
);


--
-- Name: trading_journal_entries; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.trading_journal_entries (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    user_id uuid NOT NULL,
    member_id text,
    trade_date date NOT NULL,
    instrument text NOT NULL,
    position_size double precision NOT NULL,
    trade_type text,
    order_type text DEFAULT 'Market'::text,
    entry_price double precision,
    close_price double precision,
    sl_price double precision,
    tp_price double precision,
    setup_description text NOT NULL,
    setup_rating text,
    timeframes_used text[] DEFAULT '{}'::text[] NOT NULL,
    pre_trade_thesis text,
    pre_trade_emotions text,
    pre_entry_screenshot_url text,
    post_trade_emotions text[] DEFAULT '{}'::text[] NOT NULL,
    post_trade_emotions_description text,
    post_trade_screenshot_url text,
    exit_reason text,
    result_pips double precision,
    net_pnl double precision,
    followed_trading_plan boolean DEFAULT false NOT NULL,
    followed_money_management boolean DEFAULT false NOT NULL,
    perceived_risk text,
    macro_impact boolean DEFAULT false NOT NULL,
    macro_description text,
    was_impulsive boolean DEFAULT false NOT NULL,
    part_of_weekly_plan boolean DEFAULT false NOT NULL,
    aligned_with_weekly_trend boolean DEFAULT false NOT NULL,
    would_take_trade_again text,
    final_thoughts text,
    trade_status text DEFAULT 'open'::text NOT NULL,
    ai_analysis text,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL
);

ALTER TABLE ONLY public.trading_journal_entries REPLICA IDENTITY FULL;


--
-- Name: trading_plan_answers; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.trading_plan_answers (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    user_id text NOT NULL,
    generated_plan text,
    plan_text text,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL
);


--
-- Name: user_blocks; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.user_blocks (
    blocker_user_id uuid DEFAULT auth.uid() NOT NULL,
    blocked_user_id uuid NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT user_blocks_check CHECK ((blocker_user_id <> blocked_user_id))
);


--
-- Name: v_fedwatch_latest; Type: VIEW; Schema: public; Owner: -
--

CREATE VIEW public.v_fedwatch_latest WITH (security_invoker='true') AS
 SELECT DISTINCT ON (fedwatch_snapshots.meeting_date) fedwatch_snapshots.id,
    fedwatch_snapshots.meeting_date,
    fedwatch_snapshots.ease_probability,
    fedwatch_snapshots.no_change_probability,
    fedwatch_snapshots.hike_probability,
    fedwatch_snapshots.last_updated,
    fedwatch_snapshots.current_rate,
    fedwatch_snapshots.target_rate_probabilities
   FROM public.fedwatch_snapshots
  ORDER BY fedwatch_snapshots.meeting_date, fedwatch_snapshots.captured_at DESC, fedwatch_snapshots.id DESC;


--
-- Name: notifications_outbox id; Type: DEFAULT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.notifications_outbox ALTER COLUMN id SET DEFAULT nextval('public.notifications_outbox_id_seq'::regclass);


--
-- Name: push_tokens id; Type: DEFAULT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.push_tokens ALTER COLUMN id SET DEFAULT nextval('public.push_tokens_id_seq'::regclass);


--
-- Data for Name: caller_limits; Type: TABLE DATA; Schema: app_private; Owner: -
--



--
-- Data for Name: in_house_traders; Type: TABLE DATA; Schema: app_private; Owner: -
--



--
-- Data for Name: password_reset_codes; Type: TABLE DATA; Schema: app_private; Owner: -
--



--
-- Data for Name: quiz_member_totals; Type: TABLE DATA; Schema: app_private; Owner: -
--



--
-- Data for Name: admin_user_blocks; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: app_client_logs; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: app_errors; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: app_versions; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: brastow_signals; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: brastow_signals_updates; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: broker_highlight; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.broker_highlight (id, bonus_text, created_at, updated_at) VALUES
	('39ee5d4b-3853-462c-8f4b-903a9b4e0757', '30% bonusu od pierwszej wpłaty dla kont otwartych z linku ORVANTA', '2026-12-17 21:18:31.302264+00', '2026-12-17 21:18:31.302264+00');


--
-- Data for Name: chat_broadcasters; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: chat_channel_mute; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: chat_message_reactions; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: chat_message_views; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: chat_messages; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: chat_messages_archive; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: chat_terms_acceptance; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: chats; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.chats (id, name, type, description, is_archived, created_at, language, linked_chat_id) VALUES
	('02d99d88-3a28-44ca-8b6d-fde01ac906f0', '📢 Kanał nadawczy', 'announcements', 'Ogłoszenia zespołu Orvanta', false, '2024-01-01 00:04:00+00', 'pl', NULL),
	('c3d4e5f6-7890-1abc-def2-345678901abc', '💬 Dyskusja FREE', 'public', 'Otwarta rozmowa społeczności', false, '2024-01-01 00:03:00+00', 'pl', NULL),
	('70589ac0-4e73-4733-b502-284e23f35630', '📈 Analizy grupowe', 'group', 'Wspólne analizy rynku', false, '2024-01-01 00:02:00+00', 'pl', NULL),
	('146d4e7a-af92-415c-8043-befb2f4d848a', '💬 Dyskusja Premium', 'group', 'Rozmowa członków Premium', false, '2024-01-01 00:01:00+00', 'pl', NULL),
	('e4f5a6b7-8901-23ab-cdef-444444444444', '📢 Broadcast channel', 'announcements', 'Announcements of the Orvanta team', false, '2024-01-01 00:04:00+00', 'en', NULL),
	('e1f2a3b4-5678-90ab-cdef-111111111111', '💬 FREE Discussion', 'public', 'Open community talk', false, '2024-01-01 00:03:00+00', 'en', NULL),
	('e3f4a5b6-7890-12ab-cdef-333333333333', '📈 Group analysis', 'group', 'Market analysis together', false, '2024-01-01 00:02:00+00', 'en', NULL),
	('e2f3a4b5-6789-01ab-cdef-222222222222', '💬 Premium Discussion', 'group', 'Talk of the Premium members', false, '2024-01-01 00:01:00+00', 'en', NULL),
	('a85acbca-b93d-48f8-9f43-d996ecb37f1f', '🏆 Wyniki / Results', 'results', 'Zrzuty wyników / Result screenshots', false, '2024-01-01 00:00:00+00', NULL, NULL),
	('b2c3d4e5-6789-0abc-def1-234567890abc', 'VelkoFXOR Trading Room', 'trading_room', 'Pokój tradingowy VelkoFXOR', false, '2024-01-01 00:00:00+00', 'pl', NULL),
	('a1b2c3d4-5678-9abc-def0-123456789abc', 'Brastow Trading Room', 'trading_room', 'Pokój tradingowy Brastow', false, '2024-01-01 00:00:00+00', 'pl', NULL),
	('c4d5e6f7-8901-2abc-def3-456789012abc', 'Orvanta AI Trading Room', 'trading_room', 'Pokój tradingowy Orvanta AI', false, '2024-01-01 00:00:00+00', 'pl', NULL),
	('e5f6a7b8-9012-34ab-cdef-555555555555', 'VelkoFXOR Trading Room', 'trading_room', 'VelkoFXOR trading room', false, '2024-01-01 00:00:00+00', 'en', NULL),
	('f7a8b9c0-1234-56ab-cdef-777777777777', 'Brastow Trading Room', 'trading_room', 'Brastow trading room', false, '2024-01-01 00:00:00+00', 'en', NULL),
	('e6f7a8b9-0123-45ab-cdef-666666666666', 'Orvanta AI Trading Room', 'trading_room', 'Orvanta AI trading room', false, '2024-01-01 00:00:00+00', 'en', NULL);


--
-- Data for Name: content_reports; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: daily_market_overview; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: daily_summary; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: device_sign_ins; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: fear_greed_index; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: fedwatch_snapshots; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: feer_greed_index; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: macro_news; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: manual_notifications; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: masterclass_lessons; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.masterclass_lessons (lesson_id, module_id) VALUES
	('p1_l1', 'podstawy_m1'),
	('p1_l2', 'podstawy_m1'),
	('p1_l3', 'podstawy_m1'),
	('p1_l4', 'podstawy_m1'),
	('p1_l5', 'podstawy_m1'),
	('p1_l6', 'podstawy_m1'),
	('p1_l7', 'podstawy_m1'),
	('p10_l56', 'podstawy_m10'),
	('p10_l57', 'podstawy_m10'),
	('p10_l58', 'podstawy_m10'),
	('p10_l59', 'podstawy_m10'),
	('p10_l60', 'podstawy_m10'),
	('p2_l8', 'podstawy_m2'),
	('p2_l9', 'podstawy_m2'),
	('p2_l10', 'podstawy_m2'),
	('p2_l11', 'podstawy_m2'),
	('p2_l12', 'podstawy_m2'),
	('p2_l13', 'podstawy_m2'),
	('p2_l14', 'podstawy_m2'),
	('p3_l15', 'podstawy_m3'),
	('p3_l16', 'podstawy_m3'),
	('p3_l17', 'podstawy_m3'),
	('p3_l18', 'podstawy_m3'),
	('p3_l19', 'podstawy_m3'),
	('p3_l20', 'podstawy_m3'),
	('p4_l21', 'podstawy_m4'),
	('p4_l22', 'podstawy_m4'),
	('p4_l23', 'podstawy_m4'),
	('p4_l24', 'podstawy_m4'),
	('p4_l25', 'podstawy_m4'),
	('p4_l26', 'podstawy_m4'),
	('p5_l27', 'podstawy_m5'),
	('p5_l28', 'podstawy_m5'),
	('p5_l29', 'podstawy_m5'),
	('p5_l30', 'podstawy_m5'),
	('p5_l31', 'podstawy_m5'),
	('p5_l32', 'podstawy_m5'),
	('p6_l33', 'podstawy_m6'),
	('p6_l34', 'podstawy_m6'),
	('p6_l35', 'podstawy_m6'),
	('p6_l36', 'podstawy_m6'),
	('p6_l37', 'podstawy_m6'),
	('p6_l38', 'podstawy_m6'),
	('p7_l39', 'podstawy_m7'),
	('p7_l40', 'podstawy_m7'),
	('p7_l41', 'podstawy_m7'),
	('p7_l42', 'podstawy_m7'),
	('p7_l43', 'podstawy_m7'),
	('p7_l44', 'podstawy_m7'),
	('p8_l45', 'podstawy_m8'),
	('p8_l46', 'podstawy_m8'),
	('p8_l47', 'podstawy_m8'),
	('p8_l48', 'podstawy_m8'),
	('p8_l49', 'podstawy_m8'),
	('p9_l50', 'podstawy_m9'),
	('p9_l51', 'podstawy_m9'),
	('p9_l52', 'podstawy_m9'),
	('p9_l53', 'podstawy_m9'),
	('p9_l54', 'podstawy_m9'),
	('p9_l55', 'podstawy_m9'),
	('s11_l61', 'srodowisko_m11'),
	('s11_l62', 'srodowisko_m11'),
	('s11_l63', 'srodowisko_m11'),
	('s11_l64', 'srodowisko_m11'),
	('s11_l65', 'srodowisko_m11'),
	('s11_l66', 'srodowisko_m11'),
	('s11_l67', 'srodowisko_m11'),
	('s13_l76', 'srodowisko_m12'),
	('s13_l77', 'srodowisko_m12'),
	('s13_l78', 'srodowisko_m12'),
	('s13_l79', 'srodowisko_m12'),
	('s13_l80', 'srodowisko_m12'),
	('s13_l81', 'srodowisko_m12'),
	('s13_l82', 'srodowisko_m12'),
	('s14_l83', 'srodowisko_m13'),
	('s14_l84', 'srodowisko_m13'),
	('s14_l85', 'srodowisko_m13'),
	('s14_l86', 'srodowisko_m13'),
	('s14_l87', 'srodowisko_m13'),
	('s14_l88', 'srodowisko_m13'),
	('s15_l89', 'srodowisko_m14'),
	('s15_l90', 'srodowisko_m14'),
	('s15_l91', 'srodowisko_m14'),
	('s15_l92', 'srodowisko_m14'),
	('s15_l93', 'srodowisko_m14'),
	('s15_l94', 'srodowisko_m14'),
	('s15_l95', 'srodowisko_m14'),
	('s16_l96', 'srodowisko_m15'),
	('s16_l97', 'srodowisko_m15'),
	('s16_l98', 'srodowisko_m15'),
	('s16_l99', 'srodowisko_m15'),
	('s16_l100', 'srodowisko_m15'),
	('s16_l101', 'srodowisko_m15'),
	('s16_l102', 'srodowisko_m15'),
	('s16_l103', 'srodowisko_m15'),
	('s17_l104', 'srodowisko_m16'),
	('s17_l105', 'srodowisko_m16'),
	('s17_l106', 'srodowisko_m16'),
	('s17_l107', 'srodowisko_m16'),
	('s17_l108', 'srodowisko_m16'),
	('s17_l109', 'srodowisko_m16'),
	('s18_l110', 'srodowisko_m17'),
	('s18_l111', 'srodowisko_m17'),
	('s18_l112', 'srodowisko_m17'),
	('s18_l113', 'srodowisko_m17'),
	('s18_l114', 'srodowisko_m17'),
	('s18_l115', 'srodowisko_m17'),
	('s18_l116', 'srodowisko_m17'),
	('s18_l117', 'srodowisko_m17'),
	('s19_l118', 'srodowisko_m18'),
	('s19_l119', 'srodowisko_m18'),
	('s19_l120', 'srodowisko_m18'),
	('s19_l121', 'srodowisko_m18'),
	('s19_l122', 'srodowisko_m18'),
	('s19_l123', 'srodowisko_m18'),
	('s20_l124', 'srodowisko_m19'),
	('s20_l125', 'srodowisko_m19'),
	('s20_l126', 'srodowisko_m19'),
	('s20_l127', 'srodowisko_m19'),
	('s20_l128', 'srodowisko_m19'),
	('s20_l129', 'srodowisko_m19'),
	('pr21_l130', 'praktyka_m21'),
	('pr21_l131', 'praktyka_m21'),
	('pr21_l132', 'praktyka_m21'),
	('pr21_l133', 'praktyka_m21'),
	('pr21_l134', 'praktyka_m21'),
	('pr21_l135', 'praktyka_m21'),
	('pr21_l136', 'praktyka_m21'),
	('norm_1', 'mod_normalny_rynek'),
	('norm_2', 'mod_normalny_rynek'),
	('norm_3', 'mod_normalny_rynek'),
	('norm_4', 'mod_normalny_rynek'),
	('norm_5', 'mod_normalny_rynek'),
	('anal_1_l1', 'mod_jak_patrzec'),
	('anal_1_l2', 'mod_jak_patrzec'),
	('anal_1_l3', 'mod_jak_patrzec'),
	('anal_1_l4', 'mod_jak_patrzec'),
	('anal_1_l5', 'mod_jak_patrzec'),
	('anal_1_l6', 'mod_jak_patrzec'),
	('pr22_l137', 'praktyka_m22'),
	('pr22_l138', 'praktyka_m22'),
	('pr22_l139', 'praktyka_m22'),
	('pr22_l140', 'praktyka_m22'),
	('pr22_l141', 'praktyka_m22'),
	('pr22_l142', 'praktyka_m22'),
	('pr23_l143', 'praktyka_m23'),
	('pr23_l144', 'praktyka_m23'),
	('pr23_l145', 'praktyka_m23'),
	('pr23_l146', 'praktyka_m23'),
	('pr23_l147', 'praktyka_m23'),
	('pr23_l148', 'praktyka_m23'),
	('pr24_l149', 'praktyka_m24'),
	('pr24_l150', 'praktyka_m24'),
	('pr24_l151', 'praktyka_m24'),
	('pr24_l152', 'praktyka_m24'),
	('pr24_l153', 'praktyka_m24'),
	('pr24_l154', 'praktyka_m24'),
	('pr25_l155', 'praktyka_m25'),
	('pr25_l156', 'praktyka_m25'),
	('pr25_l157', 'praktyka_m25'),
	('pr25_l158', 'praktyka_m25'),
	('pr25_l159', 'praktyka_m25'),
	('pr25_l160', 'praktyka_m25'),
	('anal_6_l1', 'mod_rsi'),
	('anal_6_l2', 'mod_rsi'),
	('anal_6_l3', 'mod_rsi'),
	('anal_6_l4', 'mod_rsi'),
	('anal_6_l5', 'mod_rsi'),
	('anal_2_l1', 'mod_struktura_rynku'),
	('anal_2_l2', 'mod_struktura_rynku'),
	('anal_2_l3', 'mod_struktura_rynku'),
	('anal_2_l4', 'mod_struktura_rynku'),
	('anal_2_l5', 'mod_struktura_rynku'),
	('anal_2_l6', 'mod_struktura_rynku'),
	('anal_2_l7', 'mod_struktura_rynku'),
	('anal_3_l1', 'mod_wsparcie_opor'),
	('anal_3_l2', 'mod_wsparcie_opor'),
	('anal_3_l3', 'mod_wsparcie_opor'),
	('anal_3_l4', 'mod_wsparcie_opor'),
	('anal_3_l5', 'mod_wsparcie_opor'),
	('anal_3_l6', 'mod_wsparcie_opor'),
	('anal_4_l1', 'mod_analiza_techniczna'),
	('anal_4_l2', 'mod_analiza_techniczna'),
	('anal_4_l3', 'mod_analiza_techniczna'),
	('anal_4_l4', 'mod_analiza_techniczna'),
	('anal_4_l5', 'mod_analiza_techniczna'),
	('anal_4_l6', 'mod_analiza_techniczna'),
	('anal_4_l7', 'mod_analiza_techniczna'),
	('hier_0a', 'mod_hierarchia_sygnalow'),
	('hier_0b', 'mod_hierarchia_sygnalow'),
	('hier_0c', 'mod_hierarchia_sygnalow'),
	('hier_1', 'mod_hierarchia_sygnalow'),
	('hier_2', 'mod_hierarchia_sygnalow'),
	('hier_3', 'mod_hierarchia_sygnalow'),
	('hier_4', 'mod_hierarchia_sygnalow'),
	('hier_5', 'mod_hierarchia_sygnalow'),
	('pr26_l161', 'praktyka_m26'),
	('pr26_l162', 'praktyka_m26'),
	('pr26_l163', 'praktyka_m26'),
	('pr26_l164', 'praktyka_m26');
INSERT INTO public.masterclass_lessons (lesson_id, module_id) VALUES
	('pr26_l165', 'praktyka_m26'),
	('pr27_l166', 'praktyka_m27'),
	('pr27_l167', 'praktyka_m27'),
	('pr27_l168', 'praktyka_m27'),
	('pr27_l169', 'praktyka_m27'),
	('pr27_l170', 'praktyka_m27'),
	('pr27_l171', 'praktyka_m27'),
	('pr28_l172', 'praktyka_m28'),
	('pr28_l173', 'praktyka_m28'),
	('pr28_l174', 'praktyka_m28'),
	('pr28_l175', 'praktyka_m28'),
	('pr28_l176', 'praktyka_m28'),
	('pr28_l177', 'praktyka_m28'),
	('pr29_l178', 'praktyka_m29'),
	('pr29_l179', 'praktyka_m29'),
	('pr29_l180', 'praktyka_m29'),
	('pr29_l181', 'praktyka_m29'),
	('pr29_l182', 'praktyka_m29'),
	('pr29_l183', 'praktyka_m29'),
	('anal_7_l1', 'mod_makro_kalendarz'),
	('anal_7_l2', 'mod_makro_kalendarz'),
	('anal_7_l3', 'mod_makro_kalendarz'),
	('anal_7_l4', 'mod_makro_kalendarz'),
	('anal_7_l5', 'mod_makro_kalendarz'),
	('anal_7_l6', 'mod_makro_kalendarz'),
	('anal_7_l7', 'mod_makro_kalendarz'),
	('anal_8_l1', 'mod_laczenie_analizy'),
	('anal_8_l2', 'mod_laczenie_analizy'),
	('anal_8_l3', 'mod_laczenie_analizy'),
	('anal_8_l4', 'mod_laczenie_analizy'),
	('anal_8_l5', 'mod_laczenie_analizy'),
	('anal_8_l6', 'mod_laczenie_analizy'),
	('liczby_1', 'mod_myslenie_liczbowe'),
	('liczby_2', 'mod_myslenie_liczbowe'),
	('liczby_3', 'mod_myslenie_liczbowe'),
	('liczby_4', 'mod_myslenie_liczbowe'),
	('liczby_5', 'mod_myslenie_liczbowe'),
	('liczby_6', 'mod_myslenie_liczbowe'),
	('ade_1', 'mod_od_analityka_do_wykonawcy'),
	('ade_2', 'mod_od_analityka_do_wykonawcy'),
	('ade_3', 'mod_od_analityka_do_wykonawcy'),
	('ade_4', 'mod_od_analityka_do_wykonawcy'),
	('ade_5', 'mod_od_analityka_do_wykonawcy'),
	('sys_1', 'mod_system_decyzyjny'),
	('sys_2', 'mod_system_decyzyjny'),
	('sys_3', 'mod_system_decyzyjny'),
	('sys_4', 'mod_system_decyzyjny'),
	('sys_5', 'mod_system_decyzyjny'),
	('sys_6', 'mod_system_decyzyjny'),
	('zarz_1', 'mod_zarzadzanie_pozycja'),
	('zarz_2', 'mod_zarzadzanie_pozycja'),
	('zarz_3', 'mod_zarzadzanie_pozycja'),
	('zarz_4', 'mod_zarzadzanie_pozycja'),
	('zarz_5', 'mod_zarzadzanie_pozycja'),
	('zarz_6', 'mod_zarzadzanie_pozycja'),
	('zly_1', 'mod_zly_trading'),
	('zly_2', 'mod_zly_trading'),
	('zly_3', 'mod_zly_trading'),
	('zly_4', 'mod_zly_trading'),
	('zly_5', 'mod_zly_trading'),
	('grm_1', 'mod_gdy_rynek_milczy'),
	('grm_2', 'mod_gdy_rynek_milczy'),
	('grm_3', 'mod_gdy_rynek_milczy'),
	('grm_4', 'mod_gdy_rynek_milczy'),
	('anal_9_l1', 'mod_pierwsze_scenariusze'),
	('anal_9_l2', 'mod_pierwsze_scenariusze'),
	('anal_9_l3', 'mod_pierwsze_scenariusze'),
	('anal_9_l4', 'mod_pierwsze_scenariusze'),
	('anal_9_l5', 'mod_pierwsze_scenariusze'),
	('anal_9_l6', 'mod_pierwsze_scenariusze'),
	('bledy_1', 'mod_bledy_praktyki'),
	('bledy_2', 'mod_bledy_praktyki'),
	('bledy_3', 'mod_bledy_praktyki'),
	('bledy_4', 'mod_bledy_praktyki'),
	('bledy_5', 'mod_bledy_praktyki'),
	('bledy_6', 'mod_bledy_praktyki'),
	('bledy_7', 'mod_bledy_praktyki'),
	('bledy_8', 'mod_bledy_praktyki'),
	('bledy_9', 'mod_bledy_praktyki'),
	('bledy_10', 'mod_bledy_praktyki'),
	('jw_1', 'mod_jezyk_wewnetrzny'),
	('jw_2', 'mod_jezyk_wewnetrzny'),
	('jw_3', 'mod_jezyk_wewnetrzny'),
	('jw_4', 'mod_jezyk_wewnetrzny'),
	('jw_5', 'mod_jezyk_wewnetrzny'),
	('hig_1', 'mod_higiena_aplikacji'),
	('hig_2', 'mod_higiena_aplikacji'),
	('hig_3', 'mod_higiena_aplikacji'),
	('hig_4', 'mod_higiena_aplikacji'),
	('mcp_1', 'mod_mapa_czasu'),
	('mcp_2', 'mod_mapa_czasu'),
	('mcp_3', 'mod_mapa_czasu'),
	('mcp_4', 'mod_mapa_czasu'),
	('mcp_5', 'mod_mapa_czasu'),
	('cju_1', 'mod_czy_juz_umiem'),
	('cju_2', 'mod_czy_juz_umiem'),
	('cju_3', 'mod_czy_juz_umiem'),
	('cju_4', 'mod_czy_juz_umiem'),
	('cju_5', 'mod_czy_juz_umiem'),
	('final_1', 'mod_co_dalej'),
	('final_2', 'mod_co_dalej'),
	('final_3', 'mod_co_dalej'),
	('final_4', 'mod_co_dalej'),
	('final_5', 'mod_co_dalej'),
	('ast_1', 'mod_analiza_setup_trade'),
	('ast_2', 'mod_analiza_setup_trade'),
	('ast_3', 'mod_analiza_setup_trade'),
	('ast_4', 'mod_analiza_setup_trade'),
	('ast_5', 'mod_analiza_setup_trade'),
	('anal_5_l1', 'mod_wolumen_momentum'),
	('anal_5_l2', 'mod_wolumen_momentum'),
	('anal_5_l3', 'mod_wolumen_momentum'),
	('anal_5_l4', 'mod_wolumen_momentum'),
	('anal_5_l5', 'mod_wolumen_momentum'),
	('meta_l1', 'mod_meta_myslenie'),
	('meta_l2', 'mod_meta_myslenie'),
	('meta_l3', 'mod_meta_myslenie'),
	('meta_l4', 'mod_meta_myslenie'),
	('meta_l5', 'mod_meta_myslenie'),
	('meta_l6', 'mod_meta_myslenie'),
	('meta_l7', 'mod_meta_myslenie'),
	('meta_l8', 'mod_meta_myslenie'),
	('meta_l9', 'mod_meta_myslenie'),
	('cfd_l1', 'mod_cfd'),
	('cfd_l2', 'mod_cfd'),
	('cfd_l3', 'mod_cfd'),
	('cfd_l4', 'mod_cfd'),
	('cfd_l5', 'mod_cfd'),
	('broker_l1', 'mod_broker'),
	('broker_l2', 'mod_broker'),
	('broker_l3', 'mod_broker'),
	('broker_l4', 'mod_broker'),
	('broker_l5', 'mod_broker'),
	('awar_l1', 'mod_awaryjne'),
	('awar_l2', 'mod_awaryjne'),
	('awar_l3', 'mod_awaryjne'),
	('awar_l4', 'mod_awaryjne'),
	('awar_l5', 'mod_awaryjne'),
	('loso_l1', 'mod_losowosc'),
	('loso_l2', 'mod_losowosc'),
	('loso_l3', 'mod_losowosc'),
	('loso_l4', 'mod_losowosc'),
	('loso_l5', 'mod_losowosc'),
	('proc_l1', 'mod_proces_nauki'),
	('proc_l2', 'mod_proces_nauki'),
	('proc_l3', 'mod_proces_nauki'),
	('proc_l4', 'mod_proces_nauki'),
	('proc_l5', 'mod_proces_nauki'),
	('proc_l6', 'mod_proces_nauki');


--
-- Data for Name: masterclass_progress; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: member_directory; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: morning_psych_tests; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: news; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: notifications_outbox; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: orderbook_snapshots; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: position_updates; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: push_tokens; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: questions; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: quiz_results; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: referral_codes; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: referrals; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: scheduled_events; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: signal_views; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: signals; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: signals_updates; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: social_friend_invites; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: staff_emails; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: trader_analyses; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: trader_analysis_sections; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: trader_analysis_updates; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: trades; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: trading_journal_entries; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: trading_plan_answers; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: user_blocks; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: user_profiles; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: user_streaks; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Data for Name: users_auth; Type: TABLE DATA; Schema: public; Owner: -
--



--
-- Name: password_reset_codes_id_seq; Type: SEQUENCE SET; Schema: app_private; Owner: -
--

SELECT pg_catalog.setval('app_private.password_reset_codes_id_seq', 1, false);


--
-- Name: app_client_logs_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.app_client_logs_id_seq', 1, false);


--
-- Name: app_errors_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.app_errors_id_seq', 1, false);


--
-- Name: fedwatch_snapshots_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.fedwatch_snapshots_id_seq', 1, false);


--
-- Name: notifications_outbox_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.notifications_outbox_id_seq', 1, false);


--
-- Name: orderbook_snapshots_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.orderbook_snapshots_id_seq', 1, false);


--
-- Name: push_tokens_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.push_tokens_id_seq', 1, false);


--
-- Name: quiz_results_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.quiz_results_id_seq', 1, false);


--
-- Name: trades_id_seq; Type: SEQUENCE SET; Schema: public; Owner: -
--

SELECT pg_catalog.setval('public.trades_id_seq', 1, false);


--
-- Name: caller_limits caller_limits_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.caller_limits
    ADD CONSTRAINT caller_limits_pkey PRIMARY KEY (key);


--
-- Name: in_house_traders in_house_traders_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.in_house_traders
    ADD CONSTRAINT in_house_traders_pkey PRIMARY KEY (user_id);


--
-- Name: password_reset_codes password_reset_codes_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.password_reset_codes
    ADD CONSTRAINT password_reset_codes_pkey PRIMARY KEY (id);


--
-- Name: quiz_member_totals quiz_member_totals_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.quiz_member_totals
    ADD CONSTRAINT quiz_member_totals_pkey PRIMARY KEY (member_id);


--
-- Name: admin_user_blocks admin_user_blocks_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.admin_user_blocks
    ADD CONSTRAINT admin_user_blocks_pkey PRIMARY KEY (id);


--
-- Name: app_client_logs app_client_logs_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.app_client_logs
    ADD CONSTRAINT app_client_logs_pkey PRIMARY KEY (id);


--
-- Name: app_errors app_errors_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.app_errors
    ADD CONSTRAINT app_errors_pkey PRIMARY KEY (id);


--
-- Name: app_versions app_versions_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.app_versions
    ADD CONSTRAINT app_versions_pkey PRIMARY KEY (platform);


--
-- Name: brastow_signals brastow_signals_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.brastow_signals
    ADD CONSTRAINT brastow_signals_pkey PRIMARY KEY (id);


--
-- Name: brastow_signals_updates brastow_signals_updates_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.brastow_signals_updates
    ADD CONSTRAINT brastow_signals_updates_pkey PRIMARY KEY (id);


--
-- Name: broker_highlight broker_highlight_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.broker_highlight
    ADD CONSTRAINT broker_highlight_pkey PRIMARY KEY (id);


--
-- Name: chat_broadcasters chat_broadcasters_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_broadcasters
    ADD CONSTRAINT chat_broadcasters_pkey PRIMARY KEY (user_id);


--
-- Name: chat_channel_mute chat_channel_mute_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_channel_mute
    ADD CONSTRAINT chat_channel_mute_pkey PRIMARY KEY (user_id, channel_id);


--
-- Name: chat_message_reactions chat_message_reactions_message_id_user_id_emoji_key; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_message_reactions
    ADD CONSTRAINT chat_message_reactions_message_id_user_id_emoji_key UNIQUE (message_id, user_id, emoji);


--
-- Name: chat_message_reactions chat_message_reactions_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_message_reactions
    ADD CONSTRAINT chat_message_reactions_pkey PRIMARY KEY (id);


--
-- Name: chat_message_views chat_message_views_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_message_views
    ADD CONSTRAINT chat_message_views_pkey PRIMARY KEY (message_id, user_id);


--
-- Name: chat_messages_archive chat_messages_archive_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_messages_archive
    ADD CONSTRAINT chat_messages_archive_pkey PRIMARY KEY (id);


--
-- Name: chat_messages chat_messages_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_messages
    ADD CONSTRAINT chat_messages_pkey PRIMARY KEY (id);


--
-- Name: chat_terms_acceptance chat_terms_acceptance_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_terms_acceptance
    ADD CONSTRAINT chat_terms_acceptance_pkey PRIMARY KEY (user_id);


--
-- Name: chats chats_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chats
    ADD CONSTRAINT chats_pkey PRIMARY KEY (id);


--
-- Name: content_reports content_reports_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.content_reports
    ADD CONSTRAINT content_reports_pkey PRIMARY KEY (id);


--
-- Name: daily_market_overview daily_market_overview_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.daily_market_overview
    ADD CONSTRAINT daily_market_overview_pkey PRIMARY KEY (date);


--
-- Name: daily_summary daily_summary_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.daily_summary
    ADD CONSTRAINT daily_summary_pkey PRIMARY KEY (id);


--
-- Name: daily_summary daily_summary_user_id_summary_date_key; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.daily_summary
    ADD CONSTRAINT daily_summary_user_id_summary_date_key UNIQUE (user_id, summary_date);


--
-- Name: device_sign_ins device_sign_ins_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.device_sign_ins
    ADD CONSTRAINT device_sign_ins_pkey PRIMARY KEY (token_hash);


--
-- Name: fear_greed_index fear_greed_index_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.fear_greed_index
    ADD CONSTRAINT fear_greed_index_pkey PRIMARY KEY (id);


--
-- Name: fedwatch_snapshots fedwatch_snapshots_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.fedwatch_snapshots
    ADD CONSTRAINT fedwatch_snapshots_pkey PRIMARY KEY (id);


--
-- Name: feer_greed_index feer_greed_index_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.feer_greed_index
    ADD CONSTRAINT feer_greed_index_pkey PRIMARY KEY (id);


--
-- Name: macro_news macro_news_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.macro_news
    ADD CONSTRAINT macro_news_pkey PRIMARY KEY (id);


--
-- Name: manual_notifications manual_notifications_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.manual_notifications
    ADD CONSTRAINT manual_notifications_pkey PRIMARY KEY (id);


--
-- Name: masterclass_lessons masterclass_lessons_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.masterclass_lessons
    ADD CONSTRAINT masterclass_lessons_pkey PRIMARY KEY (lesson_id);


--
-- Name: masterclass_progress masterclass_progress_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.masterclass_progress
    ADD CONSTRAINT masterclass_progress_pkey PRIMARY KEY (user_id);


--
-- Name: member_directory member_directory_email_key; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.member_directory
    ADD CONSTRAINT member_directory_email_key UNIQUE (email);


--
-- Name: member_directory member_directory_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.member_directory
    ADD CONSTRAINT member_directory_pkey PRIMARY KEY (member_id);


--
-- Name: morning_psych_tests morning_psych_tests_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.morning_psych_tests
    ADD CONSTRAINT morning_psych_tests_pkey PRIMARY KEY (id);


--
-- Name: news news_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.news
    ADD CONSTRAINT news_pkey PRIMARY KEY (id);


--
-- Name: notifications_outbox notifications_outbox_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.notifications_outbox
    ADD CONSTRAINT notifications_outbox_pkey PRIMARY KEY (id);


--
-- Name: orderbook_snapshots orderbook_snapshots_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.orderbook_snapshots
    ADD CONSTRAINT orderbook_snapshots_pkey PRIMARY KEY (id);


--
-- Name: position_updates position_updates_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.position_updates
    ADD CONSTRAINT position_updates_pkey PRIMARY KEY (id);


--
-- Name: push_tokens push_tokens_device_token_key; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.push_tokens
    ADD CONSTRAINT push_tokens_device_token_key UNIQUE (device_token);


--
-- Name: push_tokens push_tokens_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.push_tokens
    ADD CONSTRAINT push_tokens_pkey PRIMARY KEY (id);


--
-- Name: questions questions_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.questions
    ADD CONSTRAINT questions_pkey PRIMARY KEY (id);


--
-- Name: quiz_results quiz_results_member_question; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.quiz_results
    ADD CONSTRAINT quiz_results_member_question UNIQUE (member_id, question_id);


--
-- Name: quiz_results quiz_results_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.quiz_results
    ADD CONSTRAINT quiz_results_pkey PRIMARY KEY (id);


--
-- Name: referral_codes referral_codes_id_key; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.referral_codes
    ADD CONSTRAINT referral_codes_id_key UNIQUE (id);


--
-- Name: referral_codes referral_codes_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.referral_codes
    ADD CONSTRAINT referral_codes_pkey PRIMARY KEY (code);


--
-- Name: referrals referrals_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.referrals
    ADD CONSTRAINT referrals_pkey PRIMARY KEY (id);


--
-- Name: referrals referrals_referred_id_key; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.referrals
    ADD CONSTRAINT referrals_referred_id_key UNIQUE (referred_id);


--
-- Name: scheduled_events scheduled_events_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.scheduled_events
    ADD CONSTRAINT scheduled_events_pkey PRIMARY KEY (id);


--
-- Name: signal_views signal_views_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.signal_views
    ADD CONSTRAINT signal_views_pkey PRIMARY KEY (signal_id, user_id);


--
-- Name: signals signals_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.signals
    ADD CONSTRAINT signals_pkey PRIMARY KEY (id);


--
-- Name: signals_updates signals_updates_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.signals_updates
    ADD CONSTRAINT signals_updates_pkey PRIMARY KEY (id);


--
-- Name: social_friend_invites social_friend_invites_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.social_friend_invites
    ADD CONSTRAINT social_friend_invites_pkey PRIMARY KEY (id);


--
-- Name: staff_emails staff_emails_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.staff_emails
    ADD CONSTRAINT staff_emails_pkey PRIMARY KEY (list, email);


--
-- Name: trader_analyses trader_analyses_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.trader_analyses
    ADD CONSTRAINT trader_analyses_pkey PRIMARY KEY (id);


--
-- Name: trader_analysis_sections trader_analysis_sections_analysis_id_display_order_key; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.trader_analysis_sections
    ADD CONSTRAINT trader_analysis_sections_analysis_id_display_order_key UNIQUE (analysis_id, display_order);


--
-- Name: trader_analysis_sections trader_analysis_sections_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.trader_analysis_sections
    ADD CONSTRAINT trader_analysis_sections_pkey PRIMARY KEY (id);


--
-- Name: trader_analysis_updates trader_analysis_updates_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.trader_analysis_updates
    ADD CONSTRAINT trader_analysis_updates_pkey PRIMARY KEY (id);


--
-- Name: trades trades_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.trades
    ADD CONSTRAINT trades_pkey PRIMARY KEY (id);


--
-- Name: trading_journal_entries trading_journal_entries_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.trading_journal_entries
    ADD CONSTRAINT trading_journal_entries_pkey PRIMARY KEY (id);


--
-- Name: trading_plan_answers trading_plan_answers_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.trading_plan_answers
    ADD CONSTRAINT trading_plan_answers_pkey PRIMARY KEY (id);


--
-- Name: user_blocks user_blocks_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.user_blocks
    ADD CONSTRAINT user_blocks_pkey PRIMARY KEY (blocker_user_id, blocked_user_id);


--
-- Name: user_profiles user_profiles_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.user_profiles
    ADD CONSTRAINT user_profiles_pkey PRIMARY KEY (user_id);


--
-- Name: user_streaks user_streaks_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.user_streaks
    ADD CONSTRAINT user_streaks_pkey PRIMARY KEY (user_id);


--
-- Name: users_auth users_auth_member_id_key; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.users_auth
    ADD CONSTRAINT users_auth_member_id_key UNIQUE (member_id);


--
-- Name: users_auth users_auth_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.users_auth
    ADD CONSTRAINT users_auth_pkey PRIMARY KEY (id);


--
-- Name: password_reset_codes_user_idx; Type: INDEX; Schema: app_private; Owner: -
--

CREATE INDEX password_reset_codes_user_idx ON app_private.password_reset_codes USING btree (user_id, id DESC);


--
-- Name: quiz_member_totals_standing; Type: INDEX; Schema: app_private; Owner: -
--

CREATE INDEX quiz_member_totals_standing ON app_private.quiz_member_totals USING btree (total_points DESC, total_correct DESC, last_answer_at);


--
-- Name: admin_user_blocks_active; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX admin_user_blocks_active ON public.admin_user_blocks USING btree (blocked_user_id) WHERE is_active;


--
-- Name: app_client_logs_recent; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX app_client_logs_recent ON public.app_client_logs USING btree (user_id, created_at);


--
-- Name: app_errors_recent; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX app_errors_recent ON public.app_errors USING btree (user_id, created_at);


--
-- Name: brastow_signals_active_recent; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX brastow_signals_active_recent ON public.brastow_signals USING btree (created_at DESC) WHERE is_active;


--
-- Name: brastow_signals_closed_recent; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX brastow_signals_closed_recent ON public.brastow_signals USING btree (closed_at DESC) WHERE (NOT is_active);


--
-- Name: brastow_signals_recent; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX brastow_signals_recent ON public.brastow_signals USING btree (created_at DESC);


--
-- Name: brastow_signals_updates_by_signal; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX brastow_signals_updates_by_signal ON public.brastow_signals_updates USING btree (signal_id, "timestamp" DESC);


--
-- Name: broker_highlight_newest; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX broker_highlight_newest ON public.broker_highlight USING btree (updated_at DESC);


--
-- Name: chat_message_reactions_room; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX chat_message_reactions_room ON public.chat_message_reactions USING btree (chat_id);


--
-- Name: chat_messages_room_time; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX chat_messages_room_time ON public.chat_messages USING btree (chat_id, created_at DESC);


--
-- Name: chat_messages_sender; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX chat_messages_sender ON public.chat_messages USING btree (user_id);


--
-- Name: content_reports_reporter; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX content_reports_reporter ON public.content_reports USING btree (reported_by);


--
-- Name: device_sign_ins_user_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX device_sign_ins_user_idx ON public.device_sign_ins USING btree (user_id);


--
-- Name: fear_greed_index_by_scrape; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX fear_greed_index_by_scrape ON public.fear_greed_index USING btree (scraped_at DESC);


--
-- Name: fear_greed_index_by_update; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX fear_greed_index_by_update ON public.fear_greed_index USING btree (last_updated DESC NULLS LAST);


--
-- Name: fedwatch_snapshots_by_meeting; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX fedwatch_snapshots_by_meeting ON public.fedwatch_snapshots USING btree (meeting_date, captured_at DESC);


--
-- Name: feer_greed_index_by_scrape; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX feer_greed_index_by_scrape ON public.feer_greed_index USING btree (scraped_at DESC);


--
-- Name: feer_greed_index_by_update; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX feer_greed_index_by_update ON public.feer_greed_index USING btree (last_updated DESC NULLS LAST);


--
-- Name: macro_news_by_time; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX macro_news_by_time ON public.macro_news USING btree (event_time);


--
-- Name: manual_notifications_author; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX manual_notifications_author ON public.manual_notifications USING btree (created_by);


--
-- Name: morning_psych_tests_by_time; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX morning_psych_tests_by_time ON public.morning_psych_tests USING btree (user_id, created_at DESC);


--
-- Name: news_by_time; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX news_by_time ON public.news USING btree ("timestamp" DESC);


--
-- Name: notifications_outbox_created; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX notifications_outbox_created ON public.notifications_outbox USING btree (created_at);


--
-- Name: notifications_outbox_source; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX notifications_outbox_source ON public.notifications_outbox USING btree (source_table, source_id);


--
-- Name: orderbook_snapshots_symbol_timestamp; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX orderbook_snapshots_symbol_timestamp ON public.orderbook_snapshots USING btree (symbol, "timestamp" DESC);


--
-- Name: position_updates_by_entry; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX position_updates_by_entry ON public.position_updates USING btree (journal_entry_id, update_time);


--
-- Name: push_tokens_seen; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX push_tokens_seen ON public.push_tokens USING btree (last_seen_at) WHERE is_active;


--
-- Name: questions_category; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX questions_category ON public.questions USING btree (category);


--
-- Name: quiz_results_member_category; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX quiz_results_member_category ON public.quiz_results USING btree (member_id, category);


--
-- Name: quiz_results_member_time; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX quiz_results_member_time ON public.quiz_results USING btree (member_id, created_at DESC);


--
-- Name: scheduled_events_by_start; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX scheduled_events_by_start ON public.scheduled_events USING btree (scheduled_at);


--
-- Name: signals_active_recent; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX signals_active_recent ON public.signals USING btree (created_at DESC) WHERE is_active;


--
-- Name: signals_closed_recent; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX signals_closed_recent ON public.signals USING btree (closed_at DESC) WHERE (NOT is_active);


--
-- Name: signals_recent; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX signals_recent ON public.signals USING btree (created_at DESC);


--
-- Name: signals_updates_by_signal; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX signals_updates_by_signal ON public.signals_updates USING btree (signal_id, "timestamp" DESC);


--
-- Name: trader_analyses_listing; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX trader_analyses_listing ON public.trader_analyses USING btree (is_published, is_active, analysis_type, published_at DESC);


--
-- Name: trader_analysis_updates_by_analysis; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX trader_analysis_updates_by_analysis ON public.trader_analysis_updates USING btree (analysis_id, created_at DESC);


--
-- Name: trades_symbol_timestamp; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX trades_symbol_timestamp ON public.trades USING btree (symbol, "timestamp" DESC);


--
-- Name: trading_journal_entries_by_day; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX trading_journal_entries_by_day ON public.trading_journal_entries USING btree (user_id, trade_date);


--
-- Name: trading_journal_entries_by_status; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX trading_journal_entries_by_status ON public.trading_journal_entries USING btree (user_id, trade_status, created_at DESC);


--
-- Name: trading_plan_answers_newest; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX trading_plan_answers_newest ON public.trading_plan_answers USING btree (user_id, created_at DESC);


--
-- Name: user_profiles_nickname_key; Type: INDEX; Schema: public; Owner: -
--

CREATE UNIQUE INDEX user_profiles_nickname_key ON public.user_profiles USING btree (lower(nickname)) WHERE (nickname <> ''::text);


--
-- Name: users_auth_created_at; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX users_auth_created_at ON public.users_auth USING btree (created_at);


--
-- Name: users create_account_row; Type: TRIGGER; Schema: auth; Owner: -
--

CREATE TRIGGER create_account_row AFTER INSERT ON auth.users FOR EACH ROW EXECUTE FUNCTION app_private.create_account_row();


--
-- Name: users follow_auth_email; Type: TRIGGER; Schema: auth; Owner: -
--

CREATE TRIGGER follow_auth_email AFTER UPDATE OF email ON auth.users FOR EACH ROW WHEN ((old.email IS DISTINCT FROM new.email)) EXECUTE FUNCTION app_private.follow_auth_email();


--
-- Name: manual_notifications announce_manual_notification; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER announce_manual_notification AFTER INSERT OR UPDATE OF is_sent ON public.manual_notifications FOR EACH ROW EXECUTE FUNCTION app_private.announce_manual_notification();


--
-- Name: brastow_signals announce_write; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER announce_write AFTER INSERT OR UPDATE OF is_active ON public.brastow_signals FOR EACH ROW EXECUTE FUNCTION app_private.announce_write();


--
-- Name: brastow_signals_updates announce_write; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER announce_write AFTER INSERT ON public.brastow_signals_updates FOR EACH ROW EXECUTE FUNCTION app_private.announce_write();


--
-- Name: chat_messages announce_write; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER announce_write AFTER INSERT ON public.chat_messages FOR EACH ROW EXECUTE FUNCTION app_private.announce_write();


--
-- Name: daily_market_overview announce_write; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER announce_write AFTER INSERT ON public.daily_market_overview FOR EACH ROW EXECUTE FUNCTION app_private.announce_write();


--
-- Name: news announce_write; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER announce_write AFTER INSERT OR UPDATE OF ai_explanation, ai_explanation_en ON public.news FOR EACH ROW EXECUTE FUNCTION app_private.announce_write();


--
-- Name: scheduled_events announce_write; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER announce_write AFTER INSERT ON public.scheduled_events FOR EACH ROW EXECUTE FUNCTION app_private.announce_write();


--
-- Name: signals announce_write; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER announce_write AFTER INSERT OR UPDATE OF is_active ON public.signals FOR EACH ROW EXECUTE FUNCTION app_private.announce_write();


--
-- Name: signals_updates announce_write; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER announce_write AFTER INSERT ON public.signals_updates FOR EACH ROW EXECUTE FUNCTION app_private.announce_write();


--
-- Name: trader_analyses announce_write; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER announce_write AFTER INSERT OR UPDATE OF is_published, is_active ON public.trader_analyses FOR EACH ROW EXECUTE FUNCTION app_private.announce_write();


--
-- Name: app_client_logs app_client_logs_rate; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER app_client_logs_rate BEFORE INSERT ON public.app_client_logs FOR EACH ROW EXECUTE FUNCTION app_private.limit_log_rate();


--
-- Name: app_errors app_errors_caller; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER app_errors_caller BEFORE INSERT ON public.app_errors FOR EACH ROW EXECUTE FUNCTION app_private.app_error_names_caller();


--
-- Name: app_errors app_errors_rate; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER app_errors_rate BEFORE INSERT ON public.app_errors FOR EACH ROW EXECUTE FUNCTION app_private.limit_log_rate();


--
-- Name: staff_emails bind_staff_email; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER bind_staff_email BEFORE INSERT OR UPDATE ON public.staff_emails FOR EACH ROW EXECUTE FUNCTION app_private.bind_staff_email();


--
-- Name: chat_message_reactions chat_message_reactions_room; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER chat_message_reactions_room BEFORE INSERT OR UPDATE ON public.chat_message_reactions FOR EACH ROW EXECUTE FUNCTION app_private.chat_message_reactions_room();


--
-- Name: app_versions check_download_address; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER check_download_address BEFORE INSERT OR UPDATE OF download_url ON public.app_versions FOR EACH ROW EXECUTE FUNCTION app_private.check_download_address();


--
-- Name: content_reports fill_content_report; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER fill_content_report BEFORE INSERT ON public.content_reports FOR EACH ROW EXECUTE FUNCTION app_private.fill_content_report();


--
-- Name: users_auth follow_account_member_id; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER follow_account_member_id AFTER UPDATE OF member_id ON public.users_auth FOR EACH ROW WHEN ((old.member_id IS DISTINCT FROM new.member_id)) EXECUTE FUNCTION app_private.follow_account_member_id();


--
-- Name: signals follow_is_free_signal; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER follow_is_free_signal BEFORE INSERT OR UPDATE ON public.signals FOR EACH ROW EXECUTE FUNCTION app_private.follow_is_free_signal();


--
-- Name: referrals follow_referral; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER follow_referral AFTER INSERT ON public.referrals FOR EACH ROW EXECUTE FUNCTION app_private.follow_referral();


--
-- Name: referral_codes guard_referral_code; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER guard_referral_code BEFORE UPDATE ON public.referral_codes FOR EACH ROW EXECUTE FUNCTION app_private.guard_referral_code();


--
-- Name: user_profiles guard_user_profile; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER guard_user_profile BEFORE INSERT OR UPDATE ON public.user_profiles FOR EACH ROW EXECUTE FUNCTION app_private.guard_user_profile();


--
-- Name: users_auth guard_users_auth; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER guard_users_auth BEFORE INSERT OR UPDATE ON public.users_auth FOR EACH ROW EXECUTE FUNCTION app_private.guard_users_auth();


--
-- Name: users_auth guard_users_auth_membership; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER guard_users_auth_membership BEFORE INSERT OR UPDATE ON public.users_auth FOR EACH ROW EXECUTE FUNCTION app_private.guard_membership_status();


--
-- Name: users_auth guard_users_auth_vantage; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER guard_users_auth_vantage BEFORE INSERT OR UPDATE ON public.users_auth FOR EACH ROW EXECUTE FUNCTION app_private.guard_vantage_user_id();


--
-- Name: users_auth keep_real_email; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER keep_real_email BEFORE INSERT OR UPDATE ON public.users_auth FOR EACH ROW EXECUTE FUNCTION app_private.keep_real_email();


--
-- Name: referrals normalise_referral; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER normalise_referral BEFORE INSERT OR UPDATE OF referral_code ON public.referrals FOR EACH ROW EXECUTE FUNCTION app_private.normalise_referral();


--
-- Name: position_updates position_update_owner; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER position_update_owner BEFORE INSERT ON public.position_updates FOR EACH ROW EXECUTE FUNCTION app_private.position_update_owner();


--
-- Name: quiz_results quiz_totals_after_delete; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER quiz_totals_after_delete AFTER DELETE ON public.quiz_results REFERENCING OLD TABLE AS old_rows FOR EACH STATEMENT EXECUTE FUNCTION app_private.quiz_totals_follow_answers();


--
-- Name: quiz_results quiz_totals_after_insert; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER quiz_totals_after_insert AFTER INSERT ON public.quiz_results REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION app_private.quiz_totals_follow_answers();


--
-- Name: quiz_results quiz_totals_after_update; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER quiz_totals_after_update AFTER UPDATE ON public.quiz_results REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION app_private.quiz_totals_follow_answers();


--
-- Name: chat_messages refuse_blocked_sender; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER refuse_blocked_sender BEFORE INSERT ON public.chat_messages FOR EACH ROW EXECUTE FUNCTION app_private.refuse_blocked_sender();


--
-- Name: quiz_results score_quiz_result; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER score_quiz_result BEFORE INSERT OR UPDATE ON public.quiz_results FOR EACH ROW EXECUTE FUNCTION app_private.score_quiz_result();


--
-- Name: manual_notifications stamp_manual_notification; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER stamp_manual_notification BEFORE INSERT OR UPDATE ON public.manual_notifications FOR EACH ROW EXECUTE FUNCTION app_private.stamp_manual_notification();


--
-- Name: scheduled_events stamp_scheduled_event; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER stamp_scheduled_event BEFORE INSERT OR UPDATE ON public.scheduled_events FOR EACH ROW EXECUTE FUNCTION app_private.stamp_scheduled_event();


--
-- Name: admin_user_blocks stamp_unblock; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER stamp_unblock BEFORE UPDATE ON public.admin_user_blocks FOR EACH ROW EXECUTE FUNCTION app_private.stamp_unblock();


--
-- Name: broker_highlight touch_broker_highlight; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER touch_broker_highlight BEFORE UPDATE ON public.broker_highlight FOR EACH ROW EXECUTE FUNCTION app_private.touch_broker_highlight();


--
-- Name: chat_messages touch_chat_message; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER touch_chat_message BEFORE UPDATE ON public.chat_messages FOR EACH ROW EXECUTE FUNCTION app_private.touch_chat_message();


--
-- Name: trading_journal_entries touch_journal_entry; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER touch_journal_entry BEFORE UPDATE ON public.trading_journal_entries FOR EACH ROW EXECUTE FUNCTION app_private.touch_journal_entry();


--
-- Name: trader_analyses trader_analyses_admin_only; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER trader_analyses_admin_only BEFORE INSERT OR DELETE OR UPDATE ON public.trader_analyses FOR EACH STATEMENT EXECUTE FUNCTION app_private.trader_analyses_admin_only();


--
-- Name: trader_analyses trader_analyses_keep_published_at; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER trader_analyses_keep_published_at BEFORE UPDATE ON public.trader_analyses FOR EACH ROW EXECUTE FUNCTION app_private.trader_analyses_keep_published_at();


--
-- Name: trader_analysis_sections trader_analysis_sections_admin_only; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER trader_analysis_sections_admin_only BEFORE INSERT OR DELETE OR UPDATE ON public.trader_analysis_sections FOR EACH STATEMENT EXECUTE FUNCTION app_private.trader_analyses_admin_only();


--
-- Name: trader_analysis_updates trader_analysis_updates_admin_only; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER trader_analysis_updates_admin_only BEFORE INSERT OR DELETE OR UPDATE ON public.trader_analysis_updates FOR EACH STATEMENT EXECUTE FUNCTION app_private.trader_analyses_admin_only();


--
-- Name: in_house_traders in_house_traders_user_id_fkey; Type: FK CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.in_house_traders
    ADD CONSTRAINT in_house_traders_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: password_reset_codes password_reset_codes_user_id_fkey; Type: FK CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.password_reset_codes
    ADD CONSTRAINT password_reset_codes_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;


--
-- Name: admin_user_blocks admin_user_blocks_blocked_by_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.admin_user_blocks
    ADD CONSTRAINT admin_user_blocks_blocked_by_fkey FOREIGN KEY (blocked_by) REFERENCES public.users_auth(id) ON DELETE SET NULL;


--
-- Name: admin_user_blocks admin_user_blocks_blocked_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.admin_user_blocks
    ADD CONSTRAINT admin_user_blocks_blocked_user_id_fkey FOREIGN KEY (blocked_user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: admin_user_blocks admin_user_blocks_report_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.admin_user_blocks
    ADD CONSTRAINT admin_user_blocks_report_id_fkey FOREIGN KEY (report_id) REFERENCES public.content_reports(id) ON DELETE SET NULL;


--
-- Name: admin_user_blocks admin_user_blocks_unblocked_by_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.admin_user_blocks
    ADD CONSTRAINT admin_user_blocks_unblocked_by_fkey FOREIGN KEY (unblocked_by) REFERENCES public.users_auth(id) ON DELETE SET NULL;


--
-- Name: brastow_signals_updates brastow_signals_updates_signal_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.brastow_signals_updates
    ADD CONSTRAINT brastow_signals_updates_signal_id_fkey FOREIGN KEY (signal_id) REFERENCES public.brastow_signals(id) ON DELETE CASCADE;


--
-- Name: chat_broadcasters chat_broadcasters_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_broadcasters
    ADD CONSTRAINT chat_broadcasters_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: chat_channel_mute chat_channel_mute_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_channel_mute
    ADD CONSTRAINT chat_channel_mute_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: chat_message_reactions chat_message_reactions_message_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_message_reactions
    ADD CONSTRAINT chat_message_reactions_message_id_fkey FOREIGN KEY (message_id) REFERENCES public.chat_messages(id) ON DELETE CASCADE;


--
-- Name: chat_message_reactions chat_message_reactions_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_message_reactions
    ADD CONSTRAINT chat_message_reactions_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: chat_message_views chat_message_views_message_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_message_views
    ADD CONSTRAINT chat_message_views_message_id_fkey FOREIGN KEY (message_id) REFERENCES public.chat_messages(id) ON DELETE CASCADE;


--
-- Name: chat_message_views chat_message_views_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_message_views
    ADD CONSTRAINT chat_message_views_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: chat_messages chat_messages_chat_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_messages
    ADD CONSTRAINT chat_messages_chat_id_fkey FOREIGN KEY (chat_id) REFERENCES public.chats(id) ON DELETE CASCADE;


--
-- Name: chat_messages chat_messages_reply_to_message_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_messages
    ADD CONSTRAINT chat_messages_reply_to_message_id_fkey FOREIGN KEY (reply_to_message_id) REFERENCES public.chat_messages(id) ON DELETE SET NULL;


--
-- Name: chat_messages chat_messages_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_messages
    ADD CONSTRAINT chat_messages_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: chat_terms_acceptance chat_terms_acceptance_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chat_terms_acceptance
    ADD CONSTRAINT chat_terms_acceptance_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: chats chats_linked_chat_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.chats
    ADD CONSTRAINT chats_linked_chat_id_fkey FOREIGN KEY (linked_chat_id) REFERENCES public.chats(id) ON DELETE SET NULL;


--
-- Name: content_reports content_reports_offender_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.content_reports
    ADD CONSTRAINT content_reports_offender_user_id_fkey FOREIGN KEY (offender_user_id) REFERENCES public.users_auth(id) ON DELETE SET NULL;


--
-- Name: content_reports content_reports_reported_by_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.content_reports
    ADD CONSTRAINT content_reports_reported_by_fkey FOREIGN KEY (reported_by) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: content_reports content_reports_resolved_by_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.content_reports
    ADD CONSTRAINT content_reports_resolved_by_fkey FOREIGN KEY (resolved_by) REFERENCES public.users_auth(id) ON DELETE SET NULL;


--
-- Name: daily_summary daily_summary_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.daily_summary
    ADD CONSTRAINT daily_summary_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: device_sign_ins device_sign_ins_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.device_sign_ins
    ADD CONSTRAINT device_sign_ins_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;


--
-- Name: manual_notifications manual_notifications_created_by_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.manual_notifications
    ADD CONSTRAINT manual_notifications_created_by_fkey FOREIGN KEY (created_by) REFERENCES public.users_auth(id) ON DELETE SET NULL;


--
-- Name: masterclass_progress masterclass_progress_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.masterclass_progress
    ADD CONSTRAINT masterclass_progress_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: morning_psych_tests morning_psych_tests_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.morning_psych_tests
    ADD CONSTRAINT morning_psych_tests_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: position_updates position_updates_journal_entry_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.position_updates
    ADD CONSTRAINT position_updates_journal_entry_id_fkey FOREIGN KEY (journal_entry_id) REFERENCES public.trading_journal_entries(id) ON DELETE CASCADE;


--
-- Name: referral_codes referral_codes_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.referral_codes
    ADD CONSTRAINT referral_codes_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: referrals referrals_referral_code_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.referrals
    ADD CONSTRAINT referrals_referral_code_fkey FOREIGN KEY (referral_code) REFERENCES public.referral_codes(code) ON UPDATE CASCADE;


--
-- Name: referrals referrals_referred_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.referrals
    ADD CONSTRAINT referrals_referred_id_fkey FOREIGN KEY (referred_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: referrals referrals_referrer_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.referrals
    ADD CONSTRAINT referrals_referrer_id_fkey FOREIGN KEY (referrer_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: scheduled_events scheduled_events_created_by_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.scheduled_events
    ADD CONSTRAINT scheduled_events_created_by_fkey FOREIGN KEY (created_by) REFERENCES public.users_auth(id) ON DELETE SET NULL;


--
-- Name: signal_views signal_views_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.signal_views
    ADD CONSTRAINT signal_views_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: signals_updates signals_updates_signal_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.signals_updates
    ADD CONSTRAINT signals_updates_signal_id_fkey FOREIGN KEY (signal_id) REFERENCES public.signals(id) ON DELETE CASCADE;


--
-- Name: social_friend_invites social_friend_invites_receiver_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.social_friend_invites
    ADD CONSTRAINT social_friend_invites_receiver_user_id_fkey FOREIGN KEY (receiver_user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: social_friend_invites social_friend_invites_sender_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.social_friend_invites
    ADD CONSTRAINT social_friend_invites_sender_user_id_fkey FOREIGN KEY (sender_user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: staff_emails staff_emails_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.staff_emails
    ADD CONSTRAINT staff_emails_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: trader_analyses trader_analyses_author_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.trader_analyses
    ADD CONSTRAINT trader_analyses_author_id_fkey FOREIGN KEY (author_id) REFERENCES public.users_auth(id) ON DELETE SET NULL;


--
-- Name: trader_analysis_sections trader_analysis_sections_analysis_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.trader_analysis_sections
    ADD CONSTRAINT trader_analysis_sections_analysis_id_fkey FOREIGN KEY (analysis_id) REFERENCES public.trader_analyses(id) ON DELETE CASCADE;


--
-- Name: trader_analysis_updates trader_analysis_updates_analysis_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.trader_analysis_updates
    ADD CONSTRAINT trader_analysis_updates_analysis_id_fkey FOREIGN KEY (analysis_id) REFERENCES public.trader_analyses(id) ON DELETE CASCADE;


--
-- Name: trading_journal_entries trading_journal_entries_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.trading_journal_entries
    ADD CONSTRAINT trading_journal_entries_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: user_blocks user_blocks_blocked_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.user_blocks
    ADD CONSTRAINT user_blocks_blocked_user_id_fkey FOREIGN KEY (blocked_user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: user_blocks user_blocks_blocker_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.user_blocks
    ADD CONSTRAINT user_blocks_blocker_user_id_fkey FOREIGN KEY (blocker_user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: user_profiles user_profiles_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.user_profiles
    ADD CONSTRAINT user_profiles_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: user_streaks user_streaks_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.user_streaks
    ADD CONSTRAINT user_streaks_user_id_fkey FOREIGN KEY (user_id) REFERENCES public.users_auth(id) ON DELETE CASCADE;


--
-- Name: users_auth users_auth_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.users_auth
    ADD CONSTRAINT users_auth_id_fkey FOREIGN KEY (id) REFERENCES auth.users(id) ON DELETE CASCADE;


--
-- Name: users_auth users_auth_referred_by_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.users_auth
    ADD CONSTRAINT users_auth_referred_by_user_id_fkey FOREIGN KEY (referred_by_user_id) REFERENCES public.users_auth(id) ON DELETE SET NULL;


--
-- Name: caller_limits; Type: ROW SECURITY; Schema: app_private; Owner: -
--

ALTER TABLE app_private.caller_limits ENABLE ROW LEVEL SECURITY;

--
-- Name: in_house_traders; Type: ROW SECURITY; Schema: app_private; Owner: -
--

ALTER TABLE app_private.in_house_traders ENABLE ROW LEVEL SECURITY;

--
-- Name: password_reset_codes; Type: ROW SECURITY; Schema: app_private; Owner: -
--

ALTER TABLE app_private.password_reset_codes ENABLE ROW LEVEL SECURITY;

--
-- Name: quiz_member_totals; Type: ROW SECURITY; Schema: app_private; Owner: -
--

ALTER TABLE app_private.quiz_member_totals ENABLE ROW LEVEL SECURITY;

--
-- Name: admin_user_blocks; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.admin_user_blocks ENABLE ROW LEVEL SECURITY;

--
-- Name: admin_user_blocks admin_user_blocks_admin_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY admin_user_blocks_admin_update ON public.admin_user_blocks FOR UPDATE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin)) WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: admin_user_blocks admin_user_blocks_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY admin_user_blocks_read ON public.admin_user_blocks FOR SELECT TO authenticated USING (((blocked_user_id = ( SELECT auth.uid() AS uid)) OR ( SELECT app_private.is_admin() AS is_admin)));


--
-- Name: app_client_logs; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.app_client_logs ENABLE ROW LEVEL SECURITY;

--
-- Name: app_client_logs app_client_logs_insert; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY app_client_logs_insert ON public.app_client_logs FOR INSERT TO anon, authenticated WITH CHECK (((user_id IS NULL) OR (user_id = ( SELECT auth.uid() AS uid))));


--
-- Name: app_client_logs app_client_logs_select_admin; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY app_client_logs_select_admin ON public.app_client_logs FOR SELECT TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: app_errors; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.app_errors ENABLE ROW LEVEL SECURITY;

--
-- Name: app_errors app_errors_insert; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY app_errors_insert ON public.app_errors FOR INSERT TO anon, authenticated WITH CHECK (((user_id IS NULL) OR (user_id = ( SELECT auth.uid() AS uid))));


--
-- Name: app_errors app_errors_select_admin; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY app_errors_select_admin ON public.app_errors FOR SELECT TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: app_versions; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.app_versions ENABLE ROW LEVEL SECURITY;

--
-- Name: app_versions app_versions_admin_delete; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY app_versions_admin_delete ON public.app_versions FOR DELETE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: app_versions app_versions_admin_insert; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY app_versions_admin_insert ON public.app_versions FOR INSERT TO authenticated WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: app_versions app_versions_admin_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY app_versions_admin_update ON public.app_versions FOR UPDATE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin)) WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: app_versions app_versions_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY app_versions_read ON public.app_versions FOR SELECT TO anon, authenticated USING (true);


--
-- Name: brastow_signals; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.brastow_signals ENABLE ROW LEVEL SECURITY;

--
-- Name: brastow_signals brastow_signals_admin_delete; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY brastow_signals_admin_delete ON public.brastow_signals FOR DELETE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: brastow_signals brastow_signals_admin_insert; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY brastow_signals_admin_insert ON public.brastow_signals FOR INSERT TO authenticated WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: brastow_signals brastow_signals_admin_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY brastow_signals_admin_update ON public.brastow_signals FOR UPDATE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin)) WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: brastow_signals brastow_signals_read_active; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY brastow_signals_read_active ON public.brastow_signals FOR SELECT TO anon USING (is_active);


--
-- Name: brastow_signals brastow_signals_read_members; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY brastow_signals_read_members ON public.brastow_signals FOR SELECT TO authenticated USING (true);


--
-- Name: brastow_signals_updates; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.brastow_signals_updates ENABLE ROW LEVEL SECURITY;

--
-- Name: brastow_signals_updates brastow_signals_updates_admin_delete; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY brastow_signals_updates_admin_delete ON public.brastow_signals_updates FOR DELETE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: brastow_signals_updates brastow_signals_updates_admin_insert; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY brastow_signals_updates_admin_insert ON public.brastow_signals_updates FOR INSERT TO authenticated WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: brastow_signals_updates brastow_signals_updates_admin_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY brastow_signals_updates_admin_update ON public.brastow_signals_updates FOR UPDATE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin)) WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: brastow_signals_updates brastow_signals_updates_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY brastow_signals_updates_read ON public.brastow_signals_updates FOR SELECT TO anon, authenticated USING ((EXISTS ( SELECT 1
   FROM public.brastow_signals s
  WHERE (s.id = brastow_signals_updates.signal_id))));


--
-- Name: broker_highlight; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.broker_highlight ENABLE ROW LEVEL SECURITY;

--
-- Name: broker_highlight broker_highlight_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY broker_highlight_read ON public.broker_highlight FOR SELECT TO anon, authenticated USING (true);


--
-- Name: chat_broadcasters; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.chat_broadcasters ENABLE ROW LEVEL SECURITY;

--
-- Name: chat_channel_mute; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.chat_channel_mute ENABLE ROW LEVEL SECURITY;

--
-- Name: chat_channel_mute chat_channel_mute_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_channel_mute_own ON public.chat_channel_mute FOR SELECT TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: chat_message_reactions; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.chat_message_reactions ENABLE ROW LEVEL SECURITY;

--
-- Name: chat_message_reactions chat_message_reactions_delete_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_message_reactions_delete_own ON public.chat_message_reactions FOR DELETE TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: chat_message_reactions chat_message_reactions_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_message_reactions_insert_own ON public.chat_message_reactions FOR INSERT TO authenticated WITH CHECK (((user_id = ( SELECT auth.uid() AS uid)) AND (EXISTS ( SELECT 1
   FROM public.chat_messages m
  WHERE (m.id = chat_message_reactions.message_id)))));


--
-- Name: chat_message_reactions chat_message_reactions_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_message_reactions_read ON public.chat_message_reactions FOR SELECT TO anon, authenticated USING ((EXISTS ( SELECT 1
   FROM public.chat_messages m
  WHERE (m.id = chat_message_reactions.message_id))));


--
-- Name: chat_message_views; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.chat_message_views ENABLE ROW LEVEL SECURITY;

--
-- Name: chat_message_views chat_message_views_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_message_views_own ON public.chat_message_views FOR SELECT TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: chat_messages; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.chat_messages ENABLE ROW LEVEL SECURITY;

--
-- Name: chat_messages_archive; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.chat_messages_archive ENABLE ROW LEVEL SECURITY;

--
-- Name: chat_messages_archive chat_messages_archive_admin; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_archive_admin ON public.chat_messages_archive FOR SELECT TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: chat_messages chat_messages_delete_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_delete_own ON public.chat_messages FOR DELETE TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: chat_messages chat_messages_events_by_staff; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_events_by_staff ON public.chat_messages AS RESTRICTIVE FOR INSERT TO authenticated WITH CHECK (((message_type <> 'event'::text) OR ( SELECT app_private.is_admin() AS is_admin) OR ( SELECT app_private.is_chat_broadcaster() AS is_chat_broadcaster)));


--
-- Name: chat_messages chat_messages_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_insert_own ON public.chat_messages FOR INSERT TO authenticated WITH CHECK (((user_id = ( SELECT auth.uid() AS uid)) AND (EXISTS ( SELECT 1
   FROM public.user_profiles p
  WHERE ((p.user_id = ( SELECT auth.uid() AS uid)) AND (btrim(COALESCE(p.nickname, ''::text)) <> ''::text))))));


--
-- Name: chat_messages chat_messages_read_broadcast; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_read_broadcast ON public.chat_messages FOR SELECT TO anon USING ((app_private.chat_room_type(chat_id) = 'announcements'::text));


--
-- Name: chat_messages chat_messages_read_members; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_read_members ON public.chat_messages FOR SELECT TO authenticated USING (true);


--
-- Name: chat_messages chat_messages_read_trading_rooms; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_read_trading_rooms ON public.chat_messages FOR SELECT TO anon USING (app_private.is_trading_room(chat_id));


--
-- Name: chat_messages chat_messages_results_room_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_results_room_update ON public.chat_messages AS RESTRICTIVE FOR UPDATE TO authenticated USING (true) WITH CHECK (((app_private.chat_room_type(chat_id) IS DISTINCT FROM 'results'::text) OR ((COALESCE(content, ''::text) = ''::text) AND (COALESCE(body, ''::text) = ''::text))));


--
-- Name: chat_messages chat_messages_room_rules; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_room_rules ON public.chat_messages AS RESTRICTIVE FOR INSERT TO authenticated WITH CHECK (
CASE app_private.chat_room_type(chat_id)
    WHEN 'announcements'::text THEN ( SELECT app_private.is_chat_broadcaster() AS is_chat_broadcaster)
    WHEN 'results'::text THEN ((message_type = 'image'::text) AND (btrim(COALESCE(image_url, ''::text)) <> ''::text) AND (COALESCE(content, ''::text) = ''::text) AND (COALESCE(body, ''::text) = ''::text))
    WHEN 'trading_room'::text THEN ( SELECT app_private.is_admin() AS is_admin)
    ELSE true
END);


--
-- Name: chat_messages chat_messages_trading_delete_admin; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_trading_delete_admin ON public.chat_messages FOR DELETE TO authenticated USING ((app_private.is_trading_room(chat_id) AND ( SELECT app_private.is_admin() AS is_admin)));


--
-- Name: chat_messages chat_messages_trading_delete_only_admins; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_trading_delete_only_admins ON public.chat_messages AS RESTRICTIVE FOR DELETE TO authenticated USING (((NOT app_private.is_trading_room(chat_id)) OR ( SELECT app_private.is_admin() AS is_admin)));


--
-- Name: chat_messages chat_messages_trading_insert_admin; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_trading_insert_admin ON public.chat_messages FOR INSERT TO authenticated WITH CHECK ((app_private.is_trading_room(chat_id) AND ( SELECT app_private.is_admin() AS is_admin) AND (user_id = ( SELECT auth.uid() AS uid))));


--
-- Name: chat_messages chat_messages_trading_insert_only_admins; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_trading_insert_only_admins ON public.chat_messages AS RESTRICTIVE FOR INSERT TO authenticated WITH CHECK (((NOT app_private.is_trading_room(chat_id)) OR (( SELECT app_private.is_admin() AS is_admin) AND (user_id = ( SELECT auth.uid() AS uid)))));


--
-- Name: chat_messages chat_messages_trading_update_admin; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_trading_update_admin ON public.chat_messages FOR UPDATE TO authenticated USING ((app_private.is_trading_room(chat_id) AND ( SELECT app_private.is_admin() AS is_admin))) WITH CHECK ((app_private.is_trading_room(chat_id) AND ( SELECT app_private.is_admin() AS is_admin)));


--
-- Name: chat_messages chat_messages_trading_update_only_admins; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_trading_update_only_admins ON public.chat_messages AS RESTRICTIVE FOR UPDATE TO authenticated USING (((NOT app_private.is_trading_room(chat_id)) OR ( SELECT app_private.is_admin() AS is_admin))) WITH CHECK (((NOT app_private.is_trading_room(chat_id)) OR ( SELECT app_private.is_admin() AS is_admin)));


--
-- Name: chat_messages chat_messages_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_messages_update_own ON public.chat_messages FOR UPDATE TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid))) WITH CHECK ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: chat_terms_acceptance; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.chat_terms_acceptance ENABLE ROW LEVEL SECURITY;

--
-- Name: chat_terms_acceptance chat_terms_acceptance_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chat_terms_acceptance_own ON public.chat_terms_acceptance FOR SELECT TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: chats; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.chats ENABLE ROW LEVEL SECURITY;

--
-- Name: chats chats_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY chats_read ON public.chats FOR SELECT TO anon, authenticated USING (true);


--
-- Name: content_reports; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.content_reports ENABLE ROW LEVEL SECURITY;

--
-- Name: content_reports content_reports_admin_delete; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY content_reports_admin_delete ON public.content_reports FOR DELETE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: content_reports content_reports_admin_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY content_reports_admin_update ON public.content_reports FOR UPDATE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin)) WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: content_reports content_reports_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY content_reports_insert_own ON public.content_reports FOR INSERT TO authenticated WITH CHECK (((reported_by = ( SELECT auth.uid() AS uid)) AND (status = 'new'::text)));


--
-- Name: content_reports content_reports_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY content_reports_read ON public.content_reports FOR SELECT TO authenticated USING (((reported_by = ( SELECT auth.uid() AS uid)) OR ( SELECT app_private.is_admin() AS is_admin)));


--
-- Name: daily_market_overview; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.daily_market_overview ENABLE ROW LEVEL SECURITY;

--
-- Name: daily_market_overview daily_market_overview_admin_delete; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY daily_market_overview_admin_delete ON public.daily_market_overview FOR DELETE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: daily_market_overview daily_market_overview_admin_insert; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY daily_market_overview_admin_insert ON public.daily_market_overview FOR INSERT TO authenticated WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: daily_market_overview daily_market_overview_admin_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY daily_market_overview_admin_update ON public.daily_market_overview FOR UPDATE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin)) WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: daily_market_overview daily_market_overview_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY daily_market_overview_read ON public.daily_market_overview FOR SELECT TO anon, authenticated USING (true);


--
-- Name: daily_summary; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.daily_summary ENABLE ROW LEVEL SECURITY;

--
-- Name: daily_summary daily_summary_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY daily_summary_insert_own ON public.daily_summary FOR INSERT TO authenticated WITH CHECK ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: daily_summary daily_summary_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY daily_summary_select_own ON public.daily_summary FOR SELECT TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: daily_summary daily_summary_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY daily_summary_update_own ON public.daily_summary FOR UPDATE TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid))) WITH CHECK ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: device_sign_ins; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.device_sign_ins ENABLE ROW LEVEL SECURITY;

--
-- Name: fear_greed_index; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.fear_greed_index ENABLE ROW LEVEL SECURITY;

--
-- Name: fear_greed_index fear_greed_index_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY fear_greed_index_read ON public.fear_greed_index FOR SELECT TO anon, authenticated USING (true);


--
-- Name: fedwatch_snapshots; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.fedwatch_snapshots ENABLE ROW LEVEL SECURITY;

--
-- Name: fedwatch_snapshots fedwatch_snapshots_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY fedwatch_snapshots_read ON public.fedwatch_snapshots FOR SELECT TO anon, authenticated USING (true);


--
-- Name: feer_greed_index; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.feer_greed_index ENABLE ROW LEVEL SECURITY;

--
-- Name: feer_greed_index feer_greed_index_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY feer_greed_index_read ON public.feer_greed_index FOR SELECT TO anon, authenticated USING (true);


--
-- Name: macro_news; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.macro_news ENABLE ROW LEVEL SECURITY;

--
-- Name: macro_news macro_news_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY macro_news_read ON public.macro_news FOR SELECT TO anon, authenticated USING (true);


--
-- Name: manual_notifications; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.manual_notifications ENABLE ROW LEVEL SECURITY;

--
-- Name: manual_notifications manual_notifications_admin_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY manual_notifications_admin_update ON public.manual_notifications FOR UPDATE TO authenticated USING ((( SELECT app_private.is_admin() AS is_admin) AND (created_by = ( SELECT auth.uid() AS uid)))) WITH CHECK ((( SELECT app_private.is_admin() AS is_admin) AND (created_by = ( SELECT auth.uid() AS uid))));


--
-- Name: manual_notifications manual_notifications_staff_insert; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY manual_notifications_staff_insert ON public.manual_notifications FOR INSERT TO authenticated WITH CHECK (((( SELECT app_private.is_admin() AS is_admin) OR ( SELECT app_private.is_manager() AS is_manager)) AND (created_by = ( SELECT auth.uid() AS uid))));


--
-- Name: manual_notifications manual_notifications_staff_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY manual_notifications_staff_read ON public.manual_notifications FOR SELECT TO authenticated USING (((( SELECT app_private.is_admin() AS is_admin) OR ( SELECT app_private.is_manager() AS is_manager)) AND (created_by = ( SELECT auth.uid() AS uid))));


--
-- Name: masterclass_lessons; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.masterclass_lessons ENABLE ROW LEVEL SECURITY;

--
-- Name: masterclass_progress; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.masterclass_progress ENABLE ROW LEVEL SECURITY;

--
-- Name: masterclass_progress masterclass_progress_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY masterclass_progress_select_own ON public.masterclass_progress FOR SELECT TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: member_directory; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.member_directory ENABLE ROW LEVEL SECURITY;

--
-- Name: morning_psych_tests; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.morning_psych_tests ENABLE ROW LEVEL SECURITY;

--
-- Name: morning_psych_tests morning_psych_tests_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY morning_psych_tests_select_own ON public.morning_psych_tests FOR SELECT TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: news; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.news ENABLE ROW LEVEL SECURITY;

--
-- Name: news news_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY news_read ON public.news FOR SELECT TO anon, authenticated USING (true);


--
-- Name: notifications_outbox; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.notifications_outbox ENABLE ROW LEVEL SECURITY;

--
-- Name: notifications_outbox notifications_outbox_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY notifications_outbox_read ON public.notifications_outbox FOR SELECT TO authenticated USING ((((target_user_id IS NULL) OR (target_user_id = ( SELECT auth.uid() AS uid))) AND app_private.notification_visible(event_type, source_table, source_id)));


--
-- Name: orderbook_snapshots; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.orderbook_snapshots ENABLE ROW LEVEL SECURITY;

--
-- Name: orderbook_snapshots orderbook_snapshots_select_staff; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY orderbook_snapshots_select_staff ON public.orderbook_snapshots FOR SELECT TO authenticated USING (( SELECT app_private.is_staff('heatmap'::text) AS is_staff));


--
-- Name: position_updates; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.position_updates ENABLE ROW LEVEL SECURITY;

--
-- Name: position_updates position_updates_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY position_updates_insert_own ON public.position_updates FOR INSERT TO authenticated WITH CHECK ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: position_updates position_updates_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY position_updates_select_own ON public.position_updates FOR SELECT TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: push_tokens; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.push_tokens ENABLE ROW LEVEL SECURITY;

--
-- Name: push_tokens push_tokens_own_select; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY push_tokens_own_select ON public.push_tokens FOR SELECT TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: push_tokens push_tokens_own_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY push_tokens_own_update ON public.push_tokens FOR UPDATE TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid))) WITH CHECK ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: push_tokens push_tokens_select_admin; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY push_tokens_select_admin ON public.push_tokens FOR SELECT TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: questions; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.questions ENABLE ROW LEVEL SECURITY;

--
-- Name: questions questions_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY questions_read ON public.questions FOR SELECT TO anon, authenticated USING (true);


--
-- Name: quiz_results; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.quiz_results ENABLE ROW LEVEL SECURITY;

--
-- Name: quiz_results quiz_results_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY quiz_results_insert_own ON public.quiz_results FOR INSERT TO authenticated WITH CHECK (((member_id = ( SELECT app_private.current_member_id() AS current_member_id)) AND (user_id = (( SELECT auth.uid() AS uid))::text)));


--
-- Name: quiz_results quiz_results_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY quiz_results_select_own ON public.quiz_results FOR SELECT TO authenticated USING ((member_id = ( SELECT app_private.current_member_id() AS current_member_id)));


--
-- Name: quiz_results quiz_results_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY quiz_results_update_own ON public.quiz_results FOR UPDATE TO authenticated USING ((member_id = ( SELECT app_private.current_member_id() AS current_member_id))) WITH CHECK (((member_id = ( SELECT app_private.current_member_id() AS current_member_id)) AND (user_id = (( SELECT auth.uid() AS uid))::text)));


--
-- Name: referral_codes; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.referral_codes ENABLE ROW LEVEL SECURITY;

--
-- Name: referral_codes referral_codes_delete_admin; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY referral_codes_delete_admin ON public.referral_codes FOR DELETE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: referral_codes referral_codes_select_admin; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY referral_codes_select_admin ON public.referral_codes FOR SELECT TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: referral_codes referral_codes_select_manager; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY referral_codes_select_manager ON public.referral_codes FOR SELECT TO authenticated USING ((( SELECT app_private.is_manager() AS is_manager) AND (code = 'BRASTOW'::text)));


--
-- Name: referral_codes referral_codes_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY referral_codes_select_own ON public.referral_codes FOR SELECT TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: referral_codes referral_codes_update_admin; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY referral_codes_update_admin ON public.referral_codes FOR UPDATE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin)) WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: referral_codes referral_codes_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY referral_codes_update_own ON public.referral_codes FOR UPDATE TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid))) WITH CHECK ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: referrals; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.referrals ENABLE ROW LEVEL SECURITY;

--
-- Name: referrals referrals_insert_manager; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY referrals_insert_manager ON public.referrals FOR INSERT TO authenticated WITH CHECK ((( SELECT app_private.is_manager() AS is_manager) AND (referral_code = 'BRASTOW'::text) AND (EXISTS ( SELECT
   FROM public.referral_codes c
  WHERE ((c.code = referrals.referral_code) AND (c.user_id = referrals.referrer_id))))));


--
-- Name: referrals referrals_select_manager; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY referrals_select_manager ON public.referrals FOR SELECT TO authenticated USING ((( SELECT app_private.is_manager() AS is_manager) AND (referral_code = 'BRASTOW'::text)));


--
-- Name: referrals referrals_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY referrals_select_own ON public.referrals FOR SELECT TO authenticated USING (((referred_id = ( SELECT auth.uid() AS uid)) OR (referrer_id = ( SELECT auth.uid() AS uid))));


--
-- Name: scheduled_events; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.scheduled_events ENABLE ROW LEVEL SECURITY;

--
-- Name: scheduled_events scheduled_events_admin_delete; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY scheduled_events_admin_delete ON public.scheduled_events FOR DELETE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: scheduled_events scheduled_events_admin_insert; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY scheduled_events_admin_insert ON public.scheduled_events FOR INSERT TO authenticated WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: scheduled_events scheduled_events_admin_select; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY scheduled_events_admin_select ON public.scheduled_events FOR SELECT TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: scheduled_events scheduled_events_admin_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY scheduled_events_admin_update ON public.scheduled_events FOR UPDATE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin)) WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: scheduled_events scheduled_events_manager_delete; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY scheduled_events_manager_delete ON public.scheduled_events FOR DELETE TO authenticated USING (( SELECT app_private.is_manager() AS is_manager));


--
-- Name: scheduled_events scheduled_events_manager_insert; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY scheduled_events_manager_insert ON public.scheduled_events FOR INSERT TO authenticated WITH CHECK (( SELECT app_private.is_manager() AS is_manager));


--
-- Name: scheduled_events scheduled_events_manager_select; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY scheduled_events_manager_select ON public.scheduled_events FOR SELECT TO authenticated USING (( SELECT app_private.is_manager() AS is_manager));


--
-- Name: scheduled_events scheduled_events_manager_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY scheduled_events_manager_update ON public.scheduled_events FOR UPDATE TO authenticated USING (( SELECT app_private.is_manager() AS is_manager)) WITH CHECK (( SELECT app_private.is_manager() AS is_manager));


--
-- Name: signal_views; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.signal_views ENABLE ROW LEVEL SECURITY;

--
-- Name: signals; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.signals ENABLE ROW LEVEL SECURITY;

--
-- Name: signals signals_admin_delete; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY signals_admin_delete ON public.signals FOR DELETE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: signals signals_admin_insert; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY signals_admin_insert ON public.signals FOR INSERT TO authenticated WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: signals signals_admin_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY signals_admin_update ON public.signals FOR UPDATE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin)) WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: signals signals_read_active; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY signals_read_active ON public.signals FOR SELECT TO anon USING (is_active);


--
-- Name: signals signals_read_members; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY signals_read_members ON public.signals FOR SELECT TO authenticated USING (true);


--
-- Name: signals_updates; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.signals_updates ENABLE ROW LEVEL SECURITY;

--
-- Name: signals_updates signals_updates_admin_delete; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY signals_updates_admin_delete ON public.signals_updates FOR DELETE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: signals_updates signals_updates_admin_insert; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY signals_updates_admin_insert ON public.signals_updates FOR INSERT TO authenticated WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: signals_updates signals_updates_admin_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY signals_updates_admin_update ON public.signals_updates FOR UPDATE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin)) WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: signals_updates signals_updates_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY signals_updates_read ON public.signals_updates FOR SELECT TO anon, authenticated USING ((EXISTS ( SELECT 1
   FROM public.signals s
  WHERE (s.id = signals_updates.signal_id))));


--
-- Name: social_friend_invites; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.social_friend_invites ENABLE ROW LEVEL SECURITY;

--
-- Name: social_friend_invites social_friend_invites_party; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY social_friend_invites_party ON public.social_friend_invites FOR SELECT TO authenticated USING (((( SELECT auth.uid() AS uid) = sender_user_id) OR (( SELECT auth.uid() AS uid) = receiver_user_id)));


--
-- Name: staff_emails; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.staff_emails ENABLE ROW LEVEL SECURITY;

--
-- Name: trader_analyses; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.trader_analyses ENABLE ROW LEVEL SECURITY;

--
-- Name: trader_analyses trader_analyses_admin_delete; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trader_analyses_admin_delete ON public.trader_analyses FOR DELETE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: trader_analyses trader_analyses_admin_insert; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trader_analyses_admin_insert ON public.trader_analyses FOR INSERT TO authenticated WITH CHECK ((( SELECT app_private.is_admin() AS is_admin) AND (author_id = ( SELECT auth.uid() AS uid))));


--
-- Name: trader_analyses trader_analyses_admin_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trader_analyses_admin_update ON public.trader_analyses FOR UPDATE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin)) WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: trader_analyses trader_analyses_read_published; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trader_analyses_read_published ON public.trader_analyses FOR SELECT TO anon, authenticated USING (((is_published AND is_active) OR ( SELECT app_private.is_admin() AS is_admin)));


--
-- Name: trader_analysis_sections; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.trader_analysis_sections ENABLE ROW LEVEL SECURITY;

--
-- Name: trader_analysis_sections trader_analysis_sections_admin_delete; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trader_analysis_sections_admin_delete ON public.trader_analysis_sections FOR DELETE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: trader_analysis_sections trader_analysis_sections_admin_insert; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trader_analysis_sections_admin_insert ON public.trader_analysis_sections FOR INSERT TO authenticated WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: trader_analysis_sections trader_analysis_sections_admin_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trader_analysis_sections_admin_update ON public.trader_analysis_sections FOR UPDATE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin)) WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: trader_analysis_sections trader_analysis_sections_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trader_analysis_sections_read ON public.trader_analysis_sections FOR SELECT TO authenticated USING ((EXISTS ( SELECT 1
   FROM public.trader_analyses a
  WHERE (a.id = trader_analysis_sections.analysis_id))));


--
-- Name: trader_analysis_updates; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.trader_analysis_updates ENABLE ROW LEVEL SECURITY;

--
-- Name: trader_analysis_updates trader_analysis_updates_admin_delete; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trader_analysis_updates_admin_delete ON public.trader_analysis_updates FOR DELETE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: trader_analysis_updates trader_analysis_updates_admin_insert; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trader_analysis_updates_admin_insert ON public.trader_analysis_updates FOR INSERT TO authenticated WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: trader_analysis_updates trader_analysis_updates_admin_update; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trader_analysis_updates_admin_update ON public.trader_analysis_updates FOR UPDATE TO authenticated USING (( SELECT app_private.is_admin() AS is_admin)) WITH CHECK (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: trader_analysis_updates trader_analysis_updates_read; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trader_analysis_updates_read ON public.trader_analysis_updates FOR SELECT TO authenticated USING ((EXISTS ( SELECT 1
   FROM public.trader_analyses a
  WHERE (a.id = trader_analysis_updates.analysis_id))));


--
-- Name: trades; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.trades ENABLE ROW LEVEL SECURITY;

--
-- Name: trades trades_select_staff; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trades_select_staff ON public.trades FOR SELECT TO authenticated USING (( SELECT app_private.is_staff('heatmap'::text) AS is_staff));


--
-- Name: trading_journal_entries; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.trading_journal_entries ENABLE ROW LEVEL SECURITY;

--
-- Name: trading_journal_entries trading_journal_entries_delete_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trading_journal_entries_delete_own ON public.trading_journal_entries FOR DELETE TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: trading_journal_entries trading_journal_entries_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trading_journal_entries_insert_own ON public.trading_journal_entries FOR INSERT TO authenticated WITH CHECK ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: trading_journal_entries trading_journal_entries_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trading_journal_entries_select_own ON public.trading_journal_entries FOR SELECT TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: trading_journal_entries trading_journal_entries_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trading_journal_entries_update_own ON public.trading_journal_entries FOR UPDATE TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid))) WITH CHECK ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: trading_plan_answers; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.trading_plan_answers ENABLE ROW LEVEL SECURITY;

--
-- Name: trading_plan_answers trading_plan_answers_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trading_plan_answers_select_own ON public.trading_plan_answers FOR SELECT TO authenticated USING ((user_id = ( SELECT app_private.caller_member_id() AS caller_member_id)));


--
-- Name: user_blocks; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.user_blocks ENABLE ROW LEVEL SECURITY;

--
-- Name: user_blocks user_blocks_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY user_blocks_own ON public.user_blocks TO authenticated USING ((blocker_user_id = ( SELECT auth.uid() AS uid))) WITH CHECK ((blocker_user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: user_profiles; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.user_profiles ENABLE ROW LEVEL SECURITY;

--
-- Name: user_profiles user_profiles_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY user_profiles_insert_own ON public.user_profiles FOR INSERT TO authenticated WITH CHECK ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: user_profiles user_profiles_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY user_profiles_select_own ON public.user_profiles FOR SELECT TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: user_profiles user_profiles_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY user_profiles_update_own ON public.user_profiles FOR UPDATE TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid))) WITH CHECK ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: user_streaks; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.user_streaks ENABLE ROW LEVEL SECURITY;

--
-- Name: user_streaks user_streaks_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY user_streaks_select_own ON public.user_streaks FOR SELECT TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid)));


--
-- Name: users_auth; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.users_auth ENABLE ROW LEVEL SECURITY;

--
-- Name: users_auth users_auth_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY users_auth_insert_own ON public.users_auth FOR INSERT TO authenticated WITH CHECK ((id = ( SELECT auth.uid() AS uid)));


--
-- Name: users_auth users_auth_select_admin; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY users_auth_select_admin ON public.users_auth FOR SELECT TO authenticated USING (( SELECT app_private.is_admin() AS is_admin));


--
-- Name: users_auth users_auth_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY users_auth_select_own ON public.users_auth FOR SELECT TO authenticated USING ((id = ( SELECT auth.uid() AS uid)));


--
-- Name: users_auth users_auth_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY users_auth_update_own ON public.users_auth FOR UPDATE TO authenticated USING ((id = ( SELECT auth.uid() AS uid))) WITH CHECK ((id = ( SELECT auth.uid() AS uid)));


--
-- Name: objects analysis_images_admin_write; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY analysis_images_admin_write ON storage.objects FOR INSERT TO authenticated WITH CHECK (((bucket_id = 'analysis-images'::text) AND ( SELECT app_private.is_admin() AS is_admin)));


--
-- Name: objects analysis_images_admins_only_delete; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY analysis_images_admins_only_delete ON storage.objects AS RESTRICTIVE FOR DELETE TO authenticated USING (((bucket_id <> 'analysis-images'::text) OR ( SELECT app_private.is_admin() AS is_admin)));


--
-- Name: objects analysis_images_admins_only_insert; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY analysis_images_admins_only_insert ON storage.objects AS RESTRICTIVE FOR INSERT TO authenticated WITH CHECK (((bucket_id <> 'analysis-images'::text) OR ( SELECT app_private.is_admin() AS is_admin)));


--
-- Name: objects analysis_images_admins_only_update; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY analysis_images_admins_only_update ON storage.objects AS RESTRICTIVE FOR UPDATE TO authenticated USING (((bucket_id <> 'analysis-images'::text) OR ( SELECT app_private.is_admin() AS is_admin))) WITH CHECK (((bucket_id <> 'analysis-images'::text) OR ( SELECT app_private.is_admin() AS is_admin)));


--
-- Name: buckets buckets_visible; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY buckets_visible ON storage.buckets FOR SELECT TO anon, authenticated USING (true);


--
-- Name: objects chat_images_never_replaced; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY chat_images_never_replaced ON storage.objects AS RESTRICTIVE FOR UPDATE TO authenticated USING ((bucket_id <> 'chat-images'::text));


--
-- Name: objects objects_delete_own; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY objects_delete_own ON storage.objects FOR DELETE TO authenticated USING ((owner = ( SELECT auth.uid() AS uid)));


--
-- Name: objects objects_insert_own_folder; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY objects_insert_own_folder ON storage.objects FOR INSERT TO authenticated WITH CHECK (((owner = ( SELECT auth.uid() AS uid)) AND ((storage.foldername(name))[1] = (( SELECT auth.uid() AS uid))::text)));


--
-- Name: objects objects_read; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY objects_read ON storage.objects FOR SELECT TO anon, authenticated USING ((((owner = ( SELECT auth.uid() AS uid)) OR (EXISTS ( SELECT 1
   FROM storage.buckets b
  WHERE ((b.id = objects.bucket_id) AND b.public)))) AND (NOT app_private.account_deleted(owner))));


--
-- Name: objects objects_update_own; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY objects_update_own ON storage.objects FOR UPDATE TO authenticated USING ((owner = ( SELECT auth.uid() AS uid))) WITH CHECK (((owner = ( SELECT auth.uid() AS uid)) AND ((storage.foldername(name))[1] = (( SELECT auth.uid() AS uid))::text)));


--
-- Name: objects user_avatars_not_by_members_delete; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY user_avatars_not_by_members_delete ON storage.objects AS RESTRICTIVE FOR DELETE TO authenticated USING ((bucket_id <> 'user-avatars'::text));


--
-- Name: objects user_avatars_not_by_members_insert; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY user_avatars_not_by_members_insert ON storage.objects AS RESTRICTIVE FOR INSERT TO authenticated WITH CHECK ((bucket_id <> 'user-avatars'::text));


--
-- Name: objects user_avatars_not_by_members_update; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY user_avatars_not_by_members_update ON storage.objects AS RESTRICTIVE FOR UPDATE TO authenticated USING ((bucket_id <> 'user-avatars'::text));


--
-- Name: supabase_realtime brastow_signals; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.brastow_signals;


--
-- Name: supabase_realtime brastow_signals_updates; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.brastow_signals_updates;


--
-- Name: supabase_realtime chat_message_reactions; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.chat_message_reactions;


--
-- Name: supabase_realtime chat_messages; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.chat_messages;


--
-- Name: supabase_realtime content_reports; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.content_reports;


--
-- Name: supabase_realtime daily_summary; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.daily_summary;


--
-- Name: supabase_realtime macro_news; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.macro_news;


--
-- Name: supabase_realtime notifications_outbox; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.notifications_outbox;


--
-- Name: supabase_realtime position_updates; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.position_updates;


--
-- Name: supabase_realtime quiz_results; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.quiz_results;


--
-- Name: supabase_realtime signals; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.signals;


--
-- Name: supabase_realtime signals_updates; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.signals_updates;


--
-- Name: supabase_realtime trader_analyses; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.trader_analyses;


--
-- Name: supabase_realtime trader_analysis_sections; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.trader_analysis_sections;


--
-- Name: supabase_realtime trader_analysis_updates; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.trader_analysis_updates;


--
-- Name: supabase_realtime trading_journal_entries; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.trading_journal_entries;


--
-- Name: supabase_realtime users_auth; Type: PUBLICATION TABLE; Schema: public; Owner: -
--

ALTER PUBLICATION supabase_realtime ADD TABLE ONLY public.users_auth;


--
-- PostgreSQL database dump complete
--



-- The service grants new objects in public to its API roles: take that back, so that each app object
-- ends with exactly the grants that follow, as on the local back end.
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM anon, authenticated, service_role;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM anon, authenticated, service_role;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA public FROM anon, authenticated, service_role;

--
-- PostgreSQL database dump
--


-- Dumped from database version 15.18 (Debian 15.18-0+deb12u1)
-- Dumped by pg_dump version 15.18 (Debian 15.18-0+deb12u1)

SET statement_timeout = 0;
SET lock_timeout = 0;
SET idle_in_transaction_session_timeout = 0;
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SELECT pg_catalog.set_config('search_path', '', false);
SET check_function_bodies = false;
SET xmloption = content;
SET client_min_messages = warning;
SET row_security = off;

--
-- Name: SCHEMA app_private; Type: ACL; Schema: -; Owner: -
--

GRANT USAGE ON SCHEMA app_private TO anon;
GRANT USAGE ON SCHEMA app_private TO authenticated;
GRANT USAGE ON SCHEMA app_private TO service_role;
GRANT USAGE ON SCHEMA app_private TO authenticator;


--
-- Name: SCHEMA functions; Type: ACL; Schema: -; Owner: -
--

GRANT USAGE ON SCHEMA functions TO anon;
GRANT USAGE ON SCHEMA functions TO authenticated;
GRANT USAGE ON SCHEMA functions TO service_role;


--
-- Name: FUNCTION account_deleted(p_user_id uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.account_deleted(p_user_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.account_deleted(p_user_id uuid) TO anon;
GRANT ALL ON FUNCTION app_private.account_deleted(p_user_id uuid) TO authenticated;
GRANT ALL ON FUNCTION app_private.account_deleted(p_user_id uuid) TO service_role;


--
-- Name: FUNCTION allowed_download_address(p_url text); Type: ACL; Schema: app_private; Owner: -
--

GRANT ALL ON FUNCTION app_private.allowed_download_address(p_url text) TO anon;
GRANT ALL ON FUNCTION app_private.allowed_download_address(p_url text) TO authenticated;
GRANT ALL ON FUNCTION app_private.allowed_download_address(p_url text) TO service_role;


--
-- Name: FUNCTION announce_chat_message(p_new jsonb); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.announce_chat_message(p_new jsonb) FROM PUBLIC;


--
-- Name: FUNCTION announce_manual_notification(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.announce_manual_notification() FROM PUBLIC;


--
-- Name: FUNCTION announce_news(p_new jsonb, p_old jsonb); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.announce_news(p_new jsonb, p_old jsonb) FROM PUBLIC;


--
-- Name: FUNCTION announce_signal(p_table text, p_new jsonb, p_old jsonb); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.announce_signal(p_table text, p_new jsonb, p_old jsonb) FROM PUBLIC;


--
-- Name: FUNCTION announce_signal_update(p_table text, p_new jsonb); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.announce_signal_update(p_table text, p_new jsonb) FROM PUBLIC;


--
-- Name: FUNCTION announce_trader_analysis(p_new jsonb, p_old jsonb); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.announce_trader_analysis(p_new jsonb, p_old jsonb) FROM PUBLIC;


--
-- Name: FUNCTION announce_write(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.announce_write() FROM PUBLIC;


--
-- Name: FUNCTION archive_messages(p_ids uuid[], p_reason text, p_report_id uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.archive_messages(p_ids uuid[], p_reason text, p_report_id uuid) FROM PUBLIC;


--
-- Name: FUNCTION auth_email(user_id uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.auth_email(user_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.auth_email(user_id uuid) TO authenticated;
GRANT ALL ON FUNCTION app_private.auth_email(user_id uuid) TO service_role;


--
-- Name: FUNCTION bind_staff_email(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.bind_staff_email() FROM PUBLIC;


--
-- Name: FUNCTION caller_account(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.caller_account() FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.caller_account() TO anon;
GRANT ALL ON FUNCTION app_private.caller_account() TO authenticated;


--
-- Name: FUNCTION caller_address(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.caller_address() FROM PUBLIC;


--
-- Name: FUNCTION caller_is_admin(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.caller_is_admin() FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.caller_is_admin() TO service_role;


--
-- Name: FUNCTION caller_member_id(); Type: ACL; Schema: app_private; Owner: -
--

GRANT ALL ON FUNCTION app_private.caller_member_id() TO authenticated;
GRANT ALL ON FUNCTION app_private.caller_member_id() TO service_role;


--
-- Name: FUNCTION chat_room_type(p_chat_id uuid); Type: ACL; Schema: app_private; Owner: -
--

GRANT ALL ON FUNCTION app_private.chat_room_type(p_chat_id uuid) TO anon;
GRANT ALL ON FUNCTION app_private.chat_room_type(p_chat_id uuid) TO authenticated;


--
-- Name: FUNCTION check_streak_user(p_user_id uuid); Type: ACL; Schema: app_private; Owner: -
--

GRANT ALL ON FUNCTION app_private.check_streak_user(p_user_id uuid) TO authenticated;


--
-- Name: FUNCTION confirmed_email(p_user_id uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.confirmed_email(p_user_id uuid) FROM PUBLIC;


--
-- Name: FUNCTION current_member_id(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.current_member_id() FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.current_member_id() TO anon;
GRANT ALL ON FUNCTION app_private.current_member_id() TO authenticated;
GRANT ALL ON FUNCTION app_private.current_member_id() TO service_role;


--
-- Name: FUNCTION enqueue_notification(p_event_type text, p_payload jsonb, p_source_table text, p_source_id text, p_target_user_id uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.enqueue_notification(p_event_type text, p_payload jsonb, p_source_table text, p_source_id text, p_target_user_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.enqueue_notification(p_event_type text, p_payload jsonb, p_source_table text, p_source_id text, p_target_user_id uuid) TO service_role;


--
-- Name: FUNCTION follow_referral(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.follow_referral() FROM PUBLIC;


--
-- Name: FUNCTION free_member_id(user_id uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.free_member_id(user_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.free_member_id(user_id uuid) TO anon;
GRANT ALL ON FUNCTION app_private.free_member_id(user_id uuid) TO authenticated;
GRANT ALL ON FUNCTION app_private.free_member_id(user_id uuid) TO service_role;


--
-- Name: FUNCTION image_type(bytes bytea); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.image_type(bytes bytea) FROM PUBLIC;


--
-- Name: FUNCTION is_admin(); Type: ACL; Schema: app_private; Owner: -
--

GRANT ALL ON FUNCTION app_private.is_admin() TO anon;
GRANT ALL ON FUNCTION app_private.is_admin() TO authenticated;
GRANT ALL ON FUNCTION app_private.is_admin() TO service_role;


--
-- Name: FUNCTION is_chat_broadcaster(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.is_chat_broadcaster() FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.is_chat_broadcaster() TO anon;
GRANT ALL ON FUNCTION app_private.is_chat_broadcaster() TO authenticated;
GRANT ALL ON FUNCTION app_private.is_chat_broadcaster() TO service_role;


--
-- Name: FUNCTION is_in_house_trader(p_user uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.is_in_house_trader(p_user uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.is_in_house_trader(p_user uuid) TO anon;
GRANT ALL ON FUNCTION app_private.is_in_house_trader(p_user uuid) TO authenticated;
GRANT ALL ON FUNCTION app_private.is_in_house_trader(p_user uuid) TO service_role;


--
-- Name: FUNCTION is_manager(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.is_manager() FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.is_manager() TO anon;
GRANT ALL ON FUNCTION app_private.is_manager() TO authenticated;
GRANT ALL ON FUNCTION app_private.is_manager() TO service_role;


--
-- Name: FUNCTION is_privileged(); Type: ACL; Schema: app_private; Owner: -
--

GRANT ALL ON FUNCTION app_private.is_privileged() TO anon;
GRANT ALL ON FUNCTION app_private.is_privileged() TO authenticated;
GRANT ALL ON FUNCTION app_private.is_privileged() TO service_role;


--
-- Name: FUNCTION is_staff(p_list text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.is_staff(p_list text) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.is_staff(p_list text) TO anon;
GRANT ALL ON FUNCTION app_private.is_staff(p_list text) TO authenticated;
GRANT ALL ON FUNCTION app_private.is_staff(p_list text) TO service_role;


--
-- Name: FUNCTION is_trading_room(p_chat_id uuid); Type: ACL; Schema: app_private; Owner: -
--

GRANT ALL ON FUNCTION app_private.is_trading_room(p_chat_id uuid) TO anon;
GRANT ALL ON FUNCTION app_private.is_trading_room(p_chat_id uuid) TO authenticated;


--
-- Name: FUNCTION issue_device_token(p_user_id uuid, p_member_id text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.issue_device_token(p_user_id uuid, p_member_id text) FROM PUBLIC;


--
-- Name: FUNCTION limit_reached(p_key text, p_max_hits integer, p_window interval); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.limit_reached(p_key text, p_max_hits integer, p_window interval) FROM PUBLIC;


--
-- Name: FUNCTION masterclass_progress_problem(p_lessons jsonb, p_notes jsonb, p_homework jsonb); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.masterclass_progress_problem(p_lessons jsonb, p_notes jsonb, p_homework jsonb) FROM PUBLIC;


--
-- Name: FUNCTION meeting_invites_caller(p_event_id text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.meeting_invites_caller(p_event_id text) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.meeting_invites_caller(p_event_id text) TO authenticated;


--
-- Name: FUNCTION meeting_tier(p_user_status text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.meeting_tier(p_user_status text) FROM PUBLIC;


--
-- Name: FUNCTION notification_visible(p_event_type text, p_source_table text, p_source_id text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.notification_visible(p_event_type text, p_source_table text, p_source_id text) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.notification_visible(p_event_type text, p_source_table text, p_source_id text) TO authenticated;
GRANT ALL ON FUNCTION app_private.notification_visible(p_event_type text, p_source_table text, p_source_id text) TO service_role;


--
-- Name: FUNCTION outbox_announced(p_event_types text[], p_source_table text, p_source_id text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.outbox_announced(p_event_types text[], p_source_table text, p_source_id text) FROM PUBLIC;


--
-- Name: FUNCTION outbox_source_key(p_source_table text, OUT rel regclass, OUT key_column text, OUT key_type text); Type: ACL; Schema: app_private; Owner: -
--

GRANT ALL ON FUNCTION app_private.outbox_source_key(p_source_table text, OUT rel regclass, OUT key_column text, OUT key_type text) TO authenticated;
GRANT ALL ON FUNCTION app_private.outbox_source_key(p_source_table text, OUT rel regclass, OUT key_column text, OUT key_type text) TO service_role;


--
-- Name: FUNCTION position_update_owner(); Type: ACL; Schema: app_private; Owner: -
--

GRANT ALL ON FUNCTION app_private.position_update_owner() TO authenticated;
GRANT ALL ON FUNCTION app_private.position_update_owner() TO service_role;


--
-- Name: TABLE device_sign_ins; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.device_sign_ins TO service_role;


--
-- Name: FUNCTION proven_device(p_member_id text, p_token text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.proven_device(p_member_id text, p_token text) FROM PUBLIC;


--
-- Name: FUNCTION push_reaches_caller(p_notification_id text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.push_reaches_caller(p_notification_id text) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.push_reaches_caller(p_notification_id text) TO authenticated;


--
-- Name: FUNCTION quiz_standings(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.quiz_standings() FROM PUBLIC;


--
-- Name: FUNCTION quiz_totals_follow_answers(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.quiz_totals_follow_answers() FROM PUBLIC;


--
-- Name: FUNCTION recent_log_rows(p_table text, p_user uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.recent_log_rows(p_table text, p_user uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.recent_log_rows(p_table text, p_user uuid) TO anon;
GRANT ALL ON FUNCTION app_private.recent_log_rows(p_table text, p_user uuid) TO authenticated;


--
-- Name: FUNCTION recount_quiz_members(p_members text[]); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.recount_quiz_members(p_members text[]) FROM PUBLIC;


--
-- Name: FUNCTION referral_code_of(p_member uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.referral_code_of(p_member uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.referral_code_of(p_member uuid) TO authenticated;


--
-- Name: FUNCTION referral_codes_listing(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.referral_codes_listing() FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.referral_codes_listing() TO anon;
GRANT ALL ON FUNCTION app_private.referral_codes_listing() TO authenticated;


--
-- Name: TABLE chat_messages; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.chat_messages TO service_role;
GRANT SELECT ON TABLE public.chat_messages TO anon;
GRANT SELECT,DELETE ON TABLE public.chat_messages TO authenticated;


--
-- Name: COLUMN chat_messages.chat_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(chat_id) ON TABLE public.chat_messages TO authenticated;


--
-- Name: COLUMN chat_messages.user_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(user_id) ON TABLE public.chat_messages TO authenticated;


--
-- Name: COLUMN chat_messages.content; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(content),UPDATE(content) ON TABLE public.chat_messages TO authenticated;


--
-- Name: COLUMN chat_messages.body; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(body),UPDATE(body) ON TABLE public.chat_messages TO authenticated;


--
-- Name: COLUMN chat_messages.image_url; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(image_url) ON TABLE public.chat_messages TO authenticated;


--
-- Name: COLUMN chat_messages.message_type; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(message_type) ON TABLE public.chat_messages TO authenticated;


--
-- Name: COLUMN chat_messages.reply_to_message_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(reply_to_message_id) ON TABLE public.chat_messages TO authenticated;


--
-- Name: COLUMN chat_messages.metadata; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(metadata) ON TABLE public.chat_messages TO authenticated;


--
-- Name: COLUMN chat_messages.edited_at; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(edited_at) ON TABLE public.chat_messages TO authenticated;


--
-- Name: COLUMN chat_messages.is_edited; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(is_edited) ON TABLE public.chat_messages TO authenticated;


--
-- Name: FUNCTION reported_message(p_id uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.reported_message(p_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.reported_message(p_id uuid) TO authenticated;


--
-- Name: FUNCTION resolve_report(p_report_id uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.resolve_report(p_report_id uuid) FROM PUBLIC;


--
-- Name: FUNCTION sign_in_answer(status integer, body jsonb); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.sign_in_answer(status integer, body jsonb) FROM PUBLIC;


--
-- Name: FUNCTION sign_in_refusal(status integer, message text, user_message text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.sign_in_refusal(status integer, message text, user_message text) FROM PUBLIC;


--
-- Name: TABLE user_streaks; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.user_streaks TO service_role;
GRANT SELECT ON TABLE public.user_streaks TO authenticated;


--
-- Name: FUNCTION streak_json(s public.user_streaks); Type: ACL; Schema: app_private; Owner: -
--

GRANT ALL ON FUNCTION app_private.streak_json(s public.user_streaks) TO authenticated;


--
-- Name: FUNCTION token_hash(token text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.token_hash(token text) FROM PUBLIC;


--
-- Name: FUNCTION too_many_requests(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.too_many_requests() FROM PUBLIC;


--
-- Name: FUNCTION touch_journal_entry(); Type: ACL; Schema: app_private; Owner: -
--

GRANT ALL ON FUNCTION app_private.touch_journal_entry() TO authenticated;
GRANT ALL ON FUNCTION app_private.touch_journal_entry() TO service_role;


--
-- Name: FUNCTION uuid_or_null(p_text text); Type: ACL; Schema: app_private; Owner: -
--

GRANT ALL ON FUNCTION app_private.uuid_or_null(p_text text) TO anon;
GRANT ALL ON FUNCTION app_private.uuid_or_null(p_text text) TO authenticated;
GRANT ALL ON FUNCTION app_private.uuid_or_null(p_text text) TO service_role;


--
-- Name: FUNCTION valid_email(email text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.valid_email(email text) FROM PUBLIC;


--
-- Name: FUNCTION within_limit(p_key text, p_max_hits integer, p_window interval); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.within_limit(p_key text, p_max_hits integer, p_window interval) FROM PUBLIC;


--
-- Name: FUNCTION "account-delete"(body jsonb, claims jsonb); Type: ACL; Schema: functions; Owner: -
--

REVOKE ALL ON FUNCTION functions."account-delete"(body jsonb, claims jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION functions."account-delete"(body jsonb, claims jsonb) TO authenticated;


--
-- Name: FUNCTION "admin-list-users"(body jsonb, claims jsonb); Type: ACL; Schema: functions; Owner: -
--

REVOKE ALL ON FUNCTION functions."admin-list-users"(body jsonb, claims jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION functions."admin-list-users"(body jsonb, claims jsonb) TO service_role;


--
-- Name: FUNCTION echo(body jsonb, claims jsonb); Type: ACL; Schema: functions; Owner: -
--

REVOKE ALL ON FUNCTION functions.echo(body jsonb, claims jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION functions.echo(body jsonb, claims jsonb) TO anon;
GRANT ALL ON FUNCTION functions.echo(body jsonb, claims jsonb) TO authenticated;
GRANT ALL ON FUNCTION functions.echo(body jsonb, claims jsonb) TO service_role;


--
-- Name: FUNCTION register_device_sign_in(body jsonb, claims jsonb); Type: ACL; Schema: functions; Owner: -
--

REVOKE ALL ON FUNCTION functions.register_device_sign_in(body jsonb, claims jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION functions.register_device_sign_in(body jsonb, claims jsonb) TO anon;
GRANT ALL ON FUNCTION functions.register_device_sign_in(body jsonb, claims jsonb) TO authenticated;
GRANT ALL ON FUNCTION functions.register_device_sign_in(body jsonb, claims jsonb) TO service_role;


--
-- Name: FUNCTION sync_member(body jsonb, claims jsonb); Type: ACL; Schema: functions; Owner: -
--

REVOKE ALL ON FUNCTION functions.sync_member(body jsonb, claims jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION functions.sync_member(body jsonb, claims jsonb) TO anon;
GRANT ALL ON FUNCTION functions.sync_member(body jsonb, claims jsonb) TO authenticated;
GRANT ALL ON FUNCTION functions.sync_member(body jsonb, claims jsonb) TO service_role;


--
-- Name: FUNCTION "verify-and-fix-user-token"(body jsonb, claims jsonb); Type: ACL; Schema: functions; Owner: -
--

REVOKE ALL ON FUNCTION functions."verify-and-fix-user-token"(body jsonb, claims jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION functions."verify-and-fix-user-token"(body jsonb, claims jsonb) TO anon;
GRANT ALL ON FUNCTION functions."verify-and-fix-user-token"(body jsonb, claims jsonb) TO authenticated;


--
-- Name: FUNCTION account_address_taken(); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.account_address_taken() FROM PUBLIC;
GRANT ALL ON FUNCTION public.account_address_taken() TO service_role;


--
-- Name: FUNCTION account_repaired(p_user uuid, p_member_id text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.account_repaired(p_user uuid, p_member_id text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.account_repaired(p_user uuid, p_member_id text) TO service_role;


--
-- Name: FUNCTION account_restored(p_user uuid, p_email text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.account_restored(p_user uuid, p_email text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.account_restored(p_user uuid, p_email text) TO service_role;


--
-- Name: FUNCTION account_to_repair(p_body jsonb); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.account_to_repair(p_body jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION public.account_to_repair(p_body jsonb) TO service_role;


--
-- Name: FUNCTION account_to_restore(p_body jsonb, p_claims jsonb); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.account_to_restore(p_body jsonb, p_claims jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION public.account_to_restore(p_body jsonb, p_claims jsonb) TO service_role;


--
-- Name: FUNCTION admin_create_referral_code(p_admin_id text, p_target_email text, p_code text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.admin_create_referral_code(p_admin_id text, p_target_email text, p_code text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.admin_create_referral_code(p_admin_id text, p_target_email text, p_code text) TO service_role;
GRANT ALL ON FUNCTION public.admin_create_referral_code(p_admin_id text, p_target_email text, p_code text) TO authenticated;


--
-- Name: FUNCTION affiliate_set_vantage_id(p_target_user_id text, p_vantage_user_id text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.affiliate_set_vantage_id(p_target_user_id text, p_vantage_user_id text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.affiliate_set_vantage_id(p_target_user_id text, p_vantage_user_id text) TO service_role;
GRANT ALL ON FUNCTION public.affiliate_set_vantage_id(p_target_user_id text, p_vantage_user_id text) TO authenticated;


--
-- Name: FUNCTION apply_referral_code(p_code text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.apply_referral_code(p_code text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.apply_referral_code(p_code text) TO service_role;
GRANT ALL ON FUNCTION public.apply_referral_code(p_code text) TO authenticated;


--
-- Name: FUNCTION auth_email_to_prove(p_body jsonb); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.auth_email_to_prove(p_body jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION public.auth_email_to_prove(p_body jsonb) TO service_role;


--
-- Name: FUNCTION avatar_stored(p_user uuid, p_url text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.avatar_stored(p_user uuid, p_url text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.avatar_stored(p_user uuid, p_url text) TO service_role;


--
-- Name: FUNCTION avatar_to_store(p_body jsonb, p_claims jsonb); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.avatar_to_store(p_body jsonb, p_claims jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION public.avatar_to_store(p_body jsonb, p_claims jsonb) TO service_role;


--
-- Name: FUNCTION block_user_and_archive_messages(p_user_id uuid, p_block_reason text, p_report_id uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.block_user_and_archive_messages(p_user_id uuid, p_block_reason text, p_report_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.block_user_and_archive_messages(p_user_id uuid, p_block_reason text, p_report_id uuid) TO service_role;
GRANT ALL ON FUNCTION public.block_user_and_archive_messages(p_user_id uuid, p_block_reason text, p_report_id uuid) TO authenticated;


--
-- Name: FUNCTION call_server_function(p_name text, p_body jsonb, p_check_only boolean, p_claims jsonb); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.call_server_function(p_name text, p_body jsonb, p_check_only boolean, p_claims jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION public.call_server_function(p_name text, p_body jsonb, p_check_only boolean, p_claims jsonb) TO service_role;
GRANT ALL ON FUNCTION public.call_server_function(p_name text, p_body jsonb, p_check_only boolean, p_claims jsonb) TO anon;
GRANT ALL ON FUNCTION public.call_server_function(p_name text, p_body jsonb, p_check_only boolean, p_claims jsonb) TO authenticated;


--
-- Name: FUNCTION cleanup_registration_blockers(target_email text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.cleanup_registration_blockers(target_email text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.cleanup_registration_blockers(target_email text) TO service_role;
GRANT ALL ON FUNCTION public.cleanup_registration_blockers(target_email text) TO authenticated;


--
-- Name: TABLE trader_analyses; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.trader_analyses TO service_role;
GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.trader_analyses TO authenticated;


--
-- Name: COLUMN trader_analyses.id; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(id) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.title; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(title) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.subtitle; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(subtitle) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.visibility; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(visibility) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.analysis_type; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(analysis_type) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.is_published; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(is_published) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.is_active; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(is_active) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.is_closed; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(is_closed) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.status; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(status) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.closed_reason; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(closed_reason) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.close_status; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(close_status) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.close_note; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(close_note) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.published_at; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(published_at) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.created_at; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(created_at) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.updated_at; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(updated_at) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.closed_at; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(closed_at) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.cover_url; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(cover_url) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.tags; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(tags) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.author_id; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(author_id) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.read_time_min; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(read_time_min) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.pin_order; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(pin_order) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.title_en; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(title_en) ON TABLE public.trader_analyses TO anon;


--
-- Name: COLUMN trader_analyses.subtitle_en; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT(subtitle_en) ON TABLE public.trader_analyses TO anon;


--
-- Name: FUNCTION create_trader_analysis(p_title text, p_subtitle text, p_content_md text, p_visibility text, p_analysis_type text, p_sections jsonb); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.create_trader_analysis(p_title text, p_subtitle text, p_content_md text, p_visibility text, p_analysis_type text, p_sections jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION public.create_trader_analysis(p_title text, p_subtitle text, p_content_md text, p_visibility text, p_analysis_type text, p_sections jsonb) TO service_role;
GRANT ALL ON FUNCTION public.create_trader_analysis(p_title text, p_subtitle text, p_content_md text, p_visibility text, p_analysis_type text, p_sections jsonb) TO authenticated;


--
-- Name: FUNCTION delete_message_and_archive(p_message_id uuid, p_report_id uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.delete_message_and_archive(p_message_id uuid, p_report_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.delete_message_and_archive(p_message_id uuid, p_report_id uuid) TO service_role;
GRANT ALL ON FUNCTION public.delete_message_and_archive(p_message_id uuid, p_report_id uuid) TO authenticated;


--
-- Name: FUNCTION device_session_to_open(p_body jsonb); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.device_session_to_open(p_body jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION public.device_session_to_open(p_body jsonb) TO service_role;


--
-- Name: FUNCTION ensure_profile(); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.ensure_profile() FROM PUBLIC;
GRANT ALL ON FUNCTION public.ensure_profile() TO service_role;
GRANT ALL ON FUNCTION public.ensure_profile() TO authenticated;


--
-- Name: FUNCTION get_affiliate_referrals(p_affiliate_id text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.get_affiliate_referrals(p_affiliate_id text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.get_affiliate_referrals(p_affiliate_id text) TO service_role;
GRANT ALL ON FUNCTION public.get_affiliate_referrals(p_affiliate_id text) TO authenticated;


--
-- Name: FUNCTION get_chat_terms_accepted(); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.get_chat_terms_accepted() FROM PUBLIC;
GRANT ALL ON FUNCTION public.get_chat_terms_accepted() TO service_role;
GRANT ALL ON FUNCTION public.get_chat_terms_accepted() TO anon;
GRANT ALL ON FUNCTION public.get_chat_terms_accepted() TO authenticated;


--
-- Name: FUNCTION get_online_count(); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.get_online_count() FROM PUBLIC;
GRANT ALL ON FUNCTION public.get_online_count() TO service_role;
GRANT ALL ON FUNCTION public.get_online_count() TO anon;
GRANT ALL ON FUNCTION public.get_online_count() TO authenticated;


--
-- Name: FUNCTION get_quiz_leaderboard_top5(); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.get_quiz_leaderboard_top5() FROM PUBLIC;
GRANT ALL ON FUNCTION public.get_quiz_leaderboard_top5() TO service_role;
GRANT ALL ON FUNCTION public.get_quiz_leaderboard_top5() TO anon;
GRANT ALL ON FUNCTION public.get_quiz_leaderboard_top5() TO authenticated;


--
-- Name: FUNCTION get_top_streak_users(limit_count integer); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.get_top_streak_users(limit_count integer) FROM PUBLIC;
GRANT ALL ON FUNCTION public.get_top_streak_users(limit_count integer) TO service_role;
GRANT ALL ON FUNCTION public.get_top_streak_users(limit_count integer) TO anon;
GRANT ALL ON FUNCTION public.get_top_streak_users(limit_count integer) TO authenticated;


--
-- Name: FUNCTION get_total_users_count(); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.get_total_users_count() FROM PUBLIC;
GRANT ALL ON FUNCTION public.get_total_users_count() TO service_role;
GRANT ALL ON FUNCTION public.get_total_users_count() TO anon;
GRANT ALL ON FUNCTION public.get_total_users_count() TO authenticated;


--
-- Name: FUNCTION get_upcoming_event(p_user_status text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.get_upcoming_event(p_user_status text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.get_upcoming_event(p_user_status text) TO service_role;
GRANT ALL ON FUNCTION public.get_upcoming_event(p_user_status text) TO anon;
GRANT ALL ON FUNCTION public.get_upcoming_event(p_user_status text) TO authenticated;


--
-- Name: FUNCTION get_user_quiz_stats(p_member_id text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.get_user_quiz_stats(p_member_id text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.get_user_quiz_stats(p_member_id text) TO service_role;
GRANT ALL ON FUNCTION public.get_user_quiz_stats(p_member_id text) TO authenticated;


--
-- Name: FUNCTION get_user_streak(p_user_id uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.get_user_streak(p_user_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.get_user_streak(p_user_id uuid) TO service_role;
GRANT ALL ON FUNCTION public.get_user_streak(p_user_id uuid) TO authenticated;


--
-- Name: FUNCTION lookup_referral_code(p_code text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.lookup_referral_code(p_code text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.lookup_referral_code(p_code text) TO service_role;
GRANT ALL ON FUNCTION public.lookup_referral_code(p_code text) TO authenticated;


--
-- Name: FUNCTION mark_messages_viewed(p_message_ids text[], p_user_id uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.mark_messages_viewed(p_message_ids text[], p_user_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.mark_messages_viewed(p_message_ids text[], p_user_id uuid) TO service_role;
GRANT ALL ON FUNCTION public.mark_messages_viewed(p_message_ids text[], p_user_id uuid) TO authenticated;


--
-- Name: FUNCTION mark_signals_viewed(p_signal_ids text[], p_user_id uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.mark_signals_viewed(p_signal_ids text[], p_user_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.mark_signals_viewed(p_signal_ids text[], p_user_id uuid) TO service_role;
GRANT ALL ON FUNCTION public.mark_signals_viewed(p_signal_ids text[], p_user_id uuid) TO authenticated;


--
-- Name: FUNCTION merge_masterclass_progress(p_user_id uuid, p_lessons_progress jsonb, p_notes jsonb, p_homework jsonb, p_last_viewed_module_id text, p_last_viewed_lesson_id text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.merge_masterclass_progress(p_user_id uuid, p_lessons_progress jsonb, p_notes jsonb, p_homework jsonb, p_last_viewed_module_id text, p_last_viewed_lesson_id text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.merge_masterclass_progress(p_user_id uuid, p_lessons_progress jsonb, p_notes jsonb, p_homework jsonb, p_last_viewed_module_id text, p_last_viewed_lesson_id text) TO service_role;
GRANT ALL ON FUNCTION public.merge_masterclass_progress(p_user_id uuid, p_lessons_progress jsonb, p_notes jsonb, p_homework jsonb, p_last_viewed_module_id text, p_last_viewed_lesson_id text) TO authenticated;


--
-- Name: FUNCTION migrate_push_tokens_for_user(p_device_id text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.migrate_push_tokens_for_user(p_device_id text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.migrate_push_tokens_for_user(p_device_id text) TO service_role;
GRANT ALL ON FUNCTION public.migrate_push_tokens_for_user(p_device_id text) TO authenticated;


--
-- Name: FUNCTION my_staff_lists(); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.my_staff_lists() FROM PUBLIC;
GRANT ALL ON FUNCTION public.my_staff_lists() TO service_role;
GRANT ALL ON FUNCTION public.my_staff_lists() TO authenticated;


--
-- Name: FUNCTION password_reset_done(p_id bigint); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.password_reset_done(p_id bigint) FROM PUBLIC;
GRANT ALL ON FUNCTION public.password_reset_done(p_id bigint) TO service_role;


--
-- Name: FUNCTION password_reset_proven(p_user uuid, p_code text, p_session_token text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.password_reset_proven(p_user uuid, p_code text, p_session_token text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.password_reset_proven(p_user uuid, p_code text, p_session_token text) TO service_role;


--
-- Name: FUNCTION password_reset_step(p_body jsonb); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.password_reset_step(p_body jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION public.password_reset_step(p_body jsonb) TO service_role;


--
-- Name: FUNCTION reset_quiz_results_for_user(p_member_id text, p_category text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.reset_quiz_results_for_user(p_member_id text, p_category text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.reset_quiz_results_for_user(p_member_id text, p_category text) TO service_role;
GRANT ALL ON FUNCTION public.reset_quiz_results_for_user(p_member_id text, p_category text) TO authenticated;


--
-- Name: FUNCTION set_chat_terms_accepted(); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.set_chat_terms_accepted() FROM PUBLIC;
GRANT ALL ON FUNCTION public.set_chat_terms_accepted() TO service_role;
GRANT ALL ON FUNCTION public.set_chat_terms_accepted() TO authenticated;


--
-- Name: FUNCTION update_user_streak(p_user_id uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.update_user_streak(p_user_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.update_user_streak(p_user_id uuid) TO service_role;
GRANT ALL ON FUNCTION public.update_user_streak(p_user_id uuid) TO authenticated;


--
-- Name: FUNCTION upsert_chat_channel_mute(p_user_id uuid, p_channel_id text, p_is_muted boolean); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.upsert_chat_channel_mute(p_user_id uuid, p_channel_id text, p_is_muted boolean) FROM PUBLIC;
GRANT ALL ON FUNCTION public.upsert_chat_channel_mute(p_user_id uuid, p_channel_id text, p_is_muted boolean) TO service_role;
GRANT ALL ON FUNCTION public.upsert_chat_channel_mute(p_user_id uuid, p_channel_id text, p_is_muted boolean) TO authenticated;


--
-- Name: FUNCTION verified_claims(); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.verified_claims() FROM PUBLIC;
GRANT ALL ON FUNCTION public.verified_claims() TO service_role;
GRANT ALL ON FUNCTION public.verified_claims() TO anon;
GRANT ALL ON FUNCTION public.verified_claims() TO authenticated;


--
-- Name: TABLE user_profiles; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.user_profiles TO service_role;
GRANT SELECT,INSERT,UPDATE ON TABLE public.user_profiles TO authenticated;


--
-- Name: TABLE users_auth; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.users_auth TO service_role;
GRANT SELECT,INSERT,UPDATE ON TABLE public.users_auth TO authenticated;


--
-- Name: TABLE chat_senders; Type: ACL; Schema: app_private; Owner: -
--

GRANT SELECT ON TABLE app_private.chat_senders TO anon;
GRANT SELECT ON TABLE app_private.chat_senders TO authenticated;


--
-- Name: TABLE in_house_traders; Type: ACL; Schema: app_private; Owner: -
--

GRANT SELECT,INSERT,DELETE ON TABLE app_private.in_house_traders TO service_role;


--
-- Name: TABLE admin_user_blocks; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.admin_user_blocks TO service_role;
GRANT SELECT ON TABLE public.admin_user_blocks TO authenticated;


--
-- Name: COLUMN admin_user_blocks.is_active; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(is_active) ON TABLE public.admin_user_blocks TO authenticated;


--
-- Name: COLUMN admin_user_blocks.unblocked_at; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(unblocked_at) ON TABLE public.admin_user_blocks TO authenticated;


--
-- Name: COLUMN admin_user_blocks.unblocked_by; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(unblocked_by) ON TABLE public.admin_user_blocks TO authenticated;


--
-- Name: TABLE app_client_logs; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.app_client_logs TO service_role;
GRANT INSERT ON TABLE public.app_client_logs TO anon;
GRANT SELECT,INSERT ON TABLE public.app_client_logs TO authenticated;


--
-- Name: SEQUENCE app_client_logs_id_seq; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,USAGE ON SEQUENCE public.app_client_logs_id_seq TO anon;
GRANT SELECT,USAGE ON SEQUENCE public.app_client_logs_id_seq TO authenticated;
GRANT SELECT,USAGE ON SEQUENCE public.app_client_logs_id_seq TO service_role;


--
-- Name: TABLE app_errors; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.app_errors TO service_role;
GRANT INSERT ON TABLE public.app_errors TO anon;
GRANT SELECT,INSERT ON TABLE public.app_errors TO authenticated;


--
-- Name: SEQUENCE app_errors_id_seq; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,USAGE ON SEQUENCE public.app_errors_id_seq TO anon;
GRANT SELECT,USAGE ON SEQUENCE public.app_errors_id_seq TO authenticated;
GRANT SELECT,USAGE ON SEQUENCE public.app_errors_id_seq TO service_role;


--
-- Name: TABLE app_versions; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.app_versions TO service_role;
GRANT SELECT ON TABLE public.app_versions TO anon;
GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.app_versions TO authenticated;


--
-- Name: TABLE brastow_signals; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.brastow_signals TO service_role;
GRANT SELECT ON TABLE public.brastow_signals TO anon;
GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.brastow_signals TO authenticated;


--
-- Name: TABLE brastow_signals_updates; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.brastow_signals_updates TO service_role;
GRANT SELECT ON TABLE public.brastow_signals_updates TO anon;
GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.brastow_signals_updates TO authenticated;


--
-- Name: TABLE broker_highlight; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.broker_highlight TO service_role;
GRANT SELECT ON TABLE public.broker_highlight TO anon;
GRANT SELECT ON TABLE public.broker_highlight TO authenticated;


--
-- Name: TABLE chat_broadcasters; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.chat_broadcasters TO service_role;


--
-- Name: TABLE chat_channel_mute; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.chat_channel_mute TO service_role;
GRANT SELECT ON TABLE public.chat_channel_mute TO authenticated;


--
-- Name: TABLE chat_message_reactions; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.chat_message_reactions TO service_role;
GRANT SELECT ON TABLE public.chat_message_reactions TO anon;
GRANT SELECT,DELETE ON TABLE public.chat_message_reactions TO authenticated;


--
-- Name: COLUMN chat_message_reactions.message_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(message_id) ON TABLE public.chat_message_reactions TO authenticated;


--
-- Name: COLUMN chat_message_reactions.user_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(user_id) ON TABLE public.chat_message_reactions TO authenticated;


--
-- Name: COLUMN chat_message_reactions.emoji; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(emoji) ON TABLE public.chat_message_reactions TO authenticated;


--
-- Name: TABLE chat_message_reaction_counts; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.chat_message_reaction_counts TO service_role;
GRANT SELECT ON TABLE public.chat_message_reaction_counts TO anon;
GRANT SELECT ON TABLE public.chat_message_reaction_counts TO authenticated;


--
-- Name: TABLE chat_message_views; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.chat_message_views TO service_role;
GRANT SELECT ON TABLE public.chat_message_views TO authenticated;


--
-- Name: TABLE chat_messages_archive; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.chat_messages_archive TO service_role;
GRANT SELECT ON TABLE public.chat_messages_archive TO authenticated;


--
-- Name: TABLE chat_messages_v; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.chat_messages_v TO service_role;
GRANT SELECT ON TABLE public.chat_messages_v TO anon;
GRANT SELECT ON TABLE public.chat_messages_v TO authenticated;


--
-- Name: TABLE chat_terms_acceptance; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.chat_terms_acceptance TO service_role;
GRANT SELECT ON TABLE public.chat_terms_acceptance TO authenticated;


--
-- Name: TABLE chats; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.chats TO service_role;
GRANT SELECT ON TABLE public.chats TO anon;
GRANT SELECT ON TABLE public.chats TO authenticated;


--
-- Name: TABLE community_profiles; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.community_profiles TO service_role;
GRANT SELECT ON TABLE public.community_profiles TO anon;
GRANT SELECT ON TABLE public.community_profiles TO authenticated;


--
-- Name: TABLE content_reports; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.content_reports TO service_role;
GRANT SELECT,DELETE ON TABLE public.content_reports TO authenticated;


--
-- Name: COLUMN content_reports.message_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(message_id) ON TABLE public.content_reports TO authenticated;


--
-- Name: COLUMN content_reports.message_text; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(message_text) ON TABLE public.content_reports TO authenticated;


--
-- Name: COLUMN content_reports.offender_user_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(offender_user_id) ON TABLE public.content_reports TO authenticated;


--
-- Name: COLUMN content_reports.reported_by; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(reported_by) ON TABLE public.content_reports TO authenticated;


--
-- Name: COLUMN content_reports.reason; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(reason) ON TABLE public.content_reports TO authenticated;


--
-- Name: COLUMN content_reports.status; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(status),UPDATE(status) ON TABLE public.content_reports TO authenticated;


--
-- Name: COLUMN content_reports.resolved_at; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(resolved_at) ON TABLE public.content_reports TO authenticated;


--
-- Name: COLUMN content_reports.resolved_by; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(resolved_by) ON TABLE public.content_reports TO authenticated;


--
-- Name: TABLE daily_market_overview; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.daily_market_overview TO service_role;
GRANT SELECT ON TABLE public.daily_market_overview TO anon;
GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.daily_market_overview TO authenticated;


--
-- Name: TABLE daily_summary; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.daily_summary TO service_role;
GRANT SELECT ON TABLE public.daily_summary TO authenticated;


--
-- Name: COLUMN daily_summary.user_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(user_id),UPDATE(user_id) ON TABLE public.daily_summary TO authenticated;


--
-- Name: COLUMN daily_summary.summary_date; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(summary_date),UPDATE(summary_date) ON TABLE public.daily_summary TO authenticated;


--
-- Name: COLUMN daily_summary.daily_pnl; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(daily_pnl),UPDATE(daily_pnl) ON TABLE public.daily_summary TO authenticated;


--
-- Name: COLUMN daily_summary.daily_volatility; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(daily_volatility),UPDATE(daily_volatility) ON TABLE public.daily_summary TO authenticated;


--
-- Name: COLUMN daily_summary.daily_change_percent; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(daily_change_percent),UPDATE(daily_change_percent) ON TABLE public.daily_summary TO authenticated;


--
-- Name: COLUMN daily_summary.updated_at; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(updated_at),UPDATE(updated_at) ON TABLE public.daily_summary TO authenticated;


--
-- Name: TABLE fear_greed_index; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.fear_greed_index TO service_role;
GRANT SELECT ON TABLE public.fear_greed_index TO anon;
GRANT SELECT ON TABLE public.fear_greed_index TO authenticated;


--
-- Name: TABLE fedwatch_snapshots; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.fedwatch_snapshots TO service_role;
GRANT SELECT ON TABLE public.fedwatch_snapshots TO anon;
GRANT SELECT ON TABLE public.fedwatch_snapshots TO authenticated;


--
-- Name: SEQUENCE fedwatch_snapshots_id_seq; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,USAGE ON SEQUENCE public.fedwatch_snapshots_id_seq TO anon;
GRANT SELECT,USAGE ON SEQUENCE public.fedwatch_snapshots_id_seq TO authenticated;
GRANT SELECT,USAGE ON SEQUENCE public.fedwatch_snapshots_id_seq TO service_role;


--
-- Name: TABLE feer_greed_index; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.feer_greed_index TO service_role;
GRANT SELECT ON TABLE public.feer_greed_index TO anon;
GRANT SELECT ON TABLE public.feer_greed_index TO authenticated;


--
-- Name: TABLE macro_news; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.macro_news TO service_role;
GRANT SELECT ON TABLE public.macro_news TO anon;
GRANT SELECT ON TABLE public.macro_news TO authenticated;


--
-- Name: TABLE manager_user_directory; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.manager_user_directory TO service_role;
GRANT SELECT ON TABLE public.manager_user_directory TO authenticated;


--
-- Name: TABLE manual_notifications; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.manual_notifications TO service_role;
GRANT SELECT ON TABLE public.manual_notifications TO authenticated;


--
-- Name: COLUMN manual_notifications.title; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(title) ON TABLE public.manual_notifications TO authenticated;


--
-- Name: COLUMN manual_notifications.body; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(body) ON TABLE public.manual_notifications TO authenticated;


--
-- Name: COLUMN manual_notifications.target_audience; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(target_audience) ON TABLE public.manual_notifications TO authenticated;


--
-- Name: COLUMN manual_notifications.target_language; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(target_language) ON TABLE public.manual_notifications TO authenticated;


--
-- Name: COLUMN manual_notifications.external_url; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(external_url) ON TABLE public.manual_notifications TO authenticated;


--
-- Name: COLUMN manual_notifications.target_screen; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(target_screen) ON TABLE public.manual_notifications TO authenticated;


--
-- Name: COLUMN manual_notifications.created_by; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(created_by) ON TABLE public.manual_notifications TO authenticated;


--
-- Name: COLUMN manual_notifications.is_sent; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(is_sent),UPDATE(is_sent) ON TABLE public.manual_notifications TO authenticated;


--
-- Name: COLUMN manual_notifications.sent_at; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(sent_at),UPDATE(sent_at) ON TABLE public.manual_notifications TO authenticated;


--
-- Name: TABLE masterclass_lessons; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.masterclass_lessons TO service_role;


--
-- Name: TABLE masterclass_progress; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.masterclass_progress TO service_role;
GRANT SELECT ON TABLE public.masterclass_progress TO authenticated;


--
-- Name: TABLE member_avatars; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.member_avatars TO service_role;
GRANT SELECT ON TABLE public.member_avatars TO authenticated;


--
-- Name: TABLE member_directory; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.member_directory TO service_role;


--
-- Name: TABLE morning_psych_tests; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.morning_psych_tests TO service_role;
GRANT SELECT ON TABLE public.morning_psych_tests TO authenticated;


--
-- Name: TABLE news; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.news TO service_role;
GRANT SELECT ON TABLE public.news TO anon;
GRANT SELECT ON TABLE public.news TO authenticated;


--
-- Name: TABLE notifications_outbox; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT ON TABLE public.notifications_outbox TO authenticated;
GRANT SELECT ON TABLE public.notifications_outbox TO service_role;


--
-- Name: TABLE orderbook_snapshots; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.orderbook_snapshots TO service_role;
GRANT SELECT ON TABLE public.orderbook_snapshots TO authenticated;


--
-- Name: SEQUENCE orderbook_snapshots_id_seq; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,USAGE ON SEQUENCE public.orderbook_snapshots_id_seq TO service_role;


--
-- Name: TABLE position_updates; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.position_updates TO service_role;
GRANT SELECT ON TABLE public.position_updates TO authenticated;


--
-- Name: COLUMN position_updates.journal_entry_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(journal_entry_id) ON TABLE public.position_updates TO authenticated;


--
-- Name: COLUMN position_updates.update_time; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(update_time) ON TABLE public.position_updates TO authenticated;


--
-- Name: COLUMN position_updates.update_text; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(update_text) ON TABLE public.position_updates TO authenticated;


--
-- Name: COLUMN position_updates.emotions_during; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(emotions_during) ON TABLE public.position_updates TO authenticated;


--
-- Name: COLUMN position_updates.emotions_description; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(emotions_description) ON TABLE public.position_updates TO authenticated;


--
-- Name: COLUMN position_updates.screenshot_url; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(screenshot_url) ON TABLE public.position_updates TO authenticated;


--
-- Name: TABLE push_tokens; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.push_tokens TO service_role;
GRANT SELECT,UPDATE ON TABLE public.push_tokens TO authenticated;


--
-- Name: SEQUENCE push_tokens_id_seq; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,USAGE ON SEQUENCE public.push_tokens_id_seq TO anon;
GRANT SELECT,USAGE ON SEQUENCE public.push_tokens_id_seq TO authenticated;
GRANT SELECT,USAGE ON SEQUENCE public.push_tokens_id_seq TO service_role;


--
-- Name: TABLE questions; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.questions TO service_role;
GRANT SELECT ON TABLE public.questions TO anon;
GRANT SELECT ON TABLE public.questions TO authenticated;


--
-- Name: TABLE quiz_results; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.quiz_results TO service_role;
GRANT SELECT,INSERT,UPDATE ON TABLE public.quiz_results TO authenticated;


--
-- Name: SEQUENCE quiz_results_id_seq; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,USAGE ON SEQUENCE public.quiz_results_id_seq TO anon;
GRANT SELECT,USAGE ON SEQUENCE public.quiz_results_id_seq TO authenticated;
GRANT SELECT,USAGE ON SEQUENCE public.quiz_results_id_seq TO service_role;


--
-- Name: TABLE referral_codes; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.referral_codes TO service_role;
GRANT SELECT,DELETE ON TABLE public.referral_codes TO authenticated;


--
-- Name: COLUMN referral_codes.broker_link; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(broker_link) ON TABLE public.referral_codes TO authenticated;


--
-- Name: COLUMN referral_codes.whatsapp; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(whatsapp) ON TABLE public.referral_codes TO authenticated;


--
-- Name: COLUMN referral_codes.telegram; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(telegram) ON TABLE public.referral_codes TO authenticated;


--
-- Name: COLUMN referral_codes.instagram; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(instagram) ON TABLE public.referral_codes TO authenticated;


--
-- Name: TABLE referrals; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.referrals TO service_role;
GRANT SELECT ON TABLE public.referrals TO authenticated;


--
-- Name: COLUMN referrals.referrer_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(referrer_id) ON TABLE public.referrals TO authenticated;


--
-- Name: COLUMN referrals.referred_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(referred_id) ON TABLE public.referrals TO authenticated;


--
-- Name: COLUMN referrals.referral_code; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(referral_code) ON TABLE public.referrals TO authenticated;


--
-- Name: TABLE scheduled_events; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.scheduled_events TO service_role;
GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.scheduled_events TO authenticated;


--
-- Name: TABLE signal_views; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.signal_views TO service_role;


--
-- Name: TABLE signals; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.signals TO service_role;
GRANT SELECT ON TABLE public.signals TO anon;
GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.signals TO authenticated;


--
-- Name: TABLE signals_updates; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.signals_updates TO service_role;
GRANT SELECT ON TABLE public.signals_updates TO anon;
GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.signals_updates TO authenticated;


--
-- Name: TABLE social_friend_invites; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.social_friend_invites TO service_role;
GRANT SELECT ON TABLE public.social_friend_invites TO authenticated;


--
-- Name: TABLE social_friends_v; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.social_friends_v TO service_role;
GRANT SELECT ON TABLE public.social_friends_v TO authenticated;


--
-- Name: TABLE staff_emails; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.staff_emails TO service_role;


--
-- Name: TABLE trader_analysis_sections; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.trader_analysis_sections TO service_role;
GRANT SELECT ON TABLE public.trader_analysis_sections TO anon;
GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.trader_analysis_sections TO authenticated;


--
-- Name: TABLE trader_analysis_updates; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.trader_analysis_updates TO service_role;
GRANT SELECT ON TABLE public.trader_analysis_updates TO anon;
GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.trader_analysis_updates TO authenticated;


--
-- Name: TABLE trades; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.trades TO service_role;
GRANT SELECT ON TABLE public.trades TO authenticated;


--
-- Name: SEQUENCE trades_id_seq; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,USAGE ON SEQUENCE public.trades_id_seq TO service_role;


--
-- Name: TABLE trading_journal_entries; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.trading_journal_entries TO service_role;
GRANT SELECT,INSERT,DELETE ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.member_id; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(member_id) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.trade_date; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(trade_date) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.instrument; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(instrument) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.position_size; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(position_size) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.trade_type; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(trade_type) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.order_type; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(order_type) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.entry_price; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(entry_price) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.close_price; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(close_price) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.sl_price; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(sl_price) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.tp_price; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(tp_price) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.setup_description; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(setup_description) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.setup_rating; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(setup_rating) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.timeframes_used; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(timeframes_used) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.pre_trade_thesis; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(pre_trade_thesis) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.pre_trade_emotions; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(pre_trade_emotions) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.pre_entry_screenshot_url; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(pre_entry_screenshot_url) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.post_trade_emotions; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(post_trade_emotions) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.post_trade_emotions_description; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(post_trade_emotions_description) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.post_trade_screenshot_url; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(post_trade_screenshot_url) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.exit_reason; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(exit_reason) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.result_pips; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(result_pips) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.net_pnl; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(net_pnl) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.followed_trading_plan; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(followed_trading_plan) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.followed_money_management; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(followed_money_management) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.perceived_risk; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(perceived_risk) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.macro_impact; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(macro_impact) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.macro_description; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(macro_description) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.was_impulsive; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(was_impulsive) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.part_of_weekly_plan; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(part_of_weekly_plan) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.aligned_with_weekly_trend; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(aligned_with_weekly_trend) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.would_take_trade_again; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(would_take_trade_again) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.final_thoughts; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(final_thoughts) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.trade_status; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(trade_status) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.ai_analysis; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(ai_analysis) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: COLUMN trading_journal_entries.updated_at; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(updated_at) ON TABLE public.trading_journal_entries TO authenticated;


--
-- Name: TABLE trading_plan_answers; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.trading_plan_answers TO service_role;
GRANT SELECT ON TABLE public.trading_plan_answers TO authenticated;


--
-- Name: TABLE user_blocks; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.user_blocks TO service_role;
GRANT SELECT,DELETE ON TABLE public.user_blocks TO authenticated;


--
-- Name: COLUMN user_blocks.blocker_user_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(blocker_user_id) ON TABLE public.user_blocks TO authenticated;


--
-- Name: COLUMN user_blocks.blocked_user_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(blocked_user_id) ON TABLE public.user_blocks TO authenticated;


--
-- Name: TABLE v_fedwatch_latest; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.v_fedwatch_latest TO service_role;
GRANT SELECT ON TABLE public.v_fedwatch_latest TO anon;
GRANT SELECT ON TABLE public.v_fedwatch_latest TO authenticated;


--
-- PostgreSQL database dump complete
--



-- Storage buckets
INSERT INTO storage.buckets (id, name, public, file_size_limit, allowed_mime_types) VALUES ('analysis-images', 'analysis-images', 't', 5242880, '{image/png,image/jpeg,image/webp}') ON CONFLICT (id) DO UPDATE SET public = excluded.public, file_size_limit = excluded.file_size_limit, allowed_mime_types = excluded.allowed_mime_types;
INSERT INTO storage.buckets (id, name, public, file_size_limit, allowed_mime_types) VALUES ('avatars', 'avatars', 't', 2097152, '{image/png,image/jpeg,image/webp}') ON CONFLICT (id) DO UPDATE SET public = excluded.public, file_size_limit = excluded.file_size_limit, allowed_mime_types = excluded.allowed_mime_types;
INSERT INTO storage.buckets (id, name, public, file_size_limit, allowed_mime_types) VALUES ('chat-images', 'chat-images', 't', 5242880, '{image/png,image/jpeg,image/webp}') ON CONFLICT (id) DO UPDATE SET public = excluded.public, file_size_limit = excluded.file_size_limit, allowed_mime_types = excluded.allowed_mime_types;
INSERT INTO storage.buckets (id, name, public, file_size_limit, allowed_mime_types) VALUES ('user-avatars', 'user-avatars', 't', 2097152, '{image/png,image/jpeg,image/webp}') ON CONFLICT (id) DO UPDATE SET public = excluded.public, file_size_limit = excluded.file_size_limit, allowed_mime_types = excluded.allowed_mime_types;
