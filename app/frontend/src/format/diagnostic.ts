// What the configuration screen says about the installation, for the user to
// read and to paste into a support request. Only versions, counts, the URL
// and folders: no secret or token ever reaches these texts.

import type { SettingsInfo } from "../api/types";
import { formatDateTime, formatInteger, formatSize } from "./index";

const UNKNOWN = "?";

function known(value: string | number | null | undefined): string {
  return value === null || value === undefined || value === "" ? UNKNOWN : String(value);
}

function lastSync(info: SettingsInfo): string {
  return formatDateTime(info.shop?.lastSyncAt, "jamais");
}

function cache(info: SettingsInfo): string {
  return `${formatInteger(info.shop?.products ?? 0)} produits · ${formatSize(info.cacheBytes)}`;
}

/** The diagnostic block on screen: [term, value] rows. */
export function diagnosticRows(info: SettingsInfo): Array<[string, string]> {
  const shop = info.shop;
  return [
    ["Système", `${info.os} · ${info.arch}`],
    ["Application", info.appVersion],
    ["Module", `tavoro ${known(shop?.moduleVersion)} · api ${known(shop?.apiVersion)}`],
    ["PrestaShop", `${known(shop?.psVersion)} · PHP ${known(shop?.phpVersion)}`],
    ["Boutique", known(shop?.url)],
    ["Cache", cache(info)],
    ["Dernière synchro", lastSync(info)],
    ["Capacités", (shop?.capabilities ?? []).join(" · ")],
  ];
}

/** The seven lines "Copier les infos" puts on the clipboard, in order. */
export function diagnosticLines(info: SettingsInfo): string[] {
  const shop = info.shop;
  return [
    `Application : ${info.appVersion} · ${info.os} ${info.arch}`,
    `Module : ${known(shop?.moduleVersion)} (fourni : ${known(info.moduleBundled?.version)}) · api ${known(shop?.apiVersion)}`,
    `PrestaShop : ${known(shop?.psVersion)} · PHP ${known(shop?.phpVersion)}`,
    `Boutique : ${known(shop?.url)} · ${shop?.kind ?? ""} · poste ${shop?.station ?? ""}`,
    `Cache : ${cache(info)} · dernière synchro ${lastSync(info)}`,
    `Capacités : ${(shop?.capabilities ?? []).join(", ")}`,
    `Données : ${info.dataDir}`,
  ];
}
