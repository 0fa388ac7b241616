import "./workspace.css";

import { useCallback, useEffect, useMemo, useState } from "react";

import { commands } from "../../api/client";
import { listenEvent, useEvent } from "../../api/events";
import type { CatalogInfo, CategoryNode, ModuleStatus, Progress, SyncReport, UpdateInfo } from "../../api/types";
import { errorText } from "../../errors";
import { CategoriesScreen } from "../categories/CategoriesScreen";
import { ConfigurationScreen } from "../configuration/ConfigurationScreen";
import { CustomersScreen } from "../customers/CustomersScreen";
import { ImportScreen } from "../import/ImportScreen";
import { JournalScreen } from "../journal/JournalScreen";
import { OrdersScreen } from "../orders/OrdersScreen";
import { PickingScreen } from "../picking/PickingScreen";
import { PromosScreen } from "../promos/PromosScreen";
import { ReportsScreen } from "../reports/ReportsScreen";
import { useAsyncAction } from "../../state/asyncAction";
import { uiPrefs, useUiPrefs } from "../../shop/uiPrefs";
import { Banners, ErrorBanner, shownError } from "./Banners";
import { capabilityCheck } from "../../shop/capabilities";
import { CatalogueSlot } from "./CatalogueSlot";
import { DialogHost, type DialogRequest } from "./DialogHost";
import { FirstSync } from "./FirstSync";
import { parseSavedViews, type SavedViewsDocument } from "./savedViews";
import { SCREEN_TITLES, type NavEntry, type Screen } from "./screens";
import { SideNav } from "./SideNav";
import { TopBar } from "./TopBar";

interface Props {
  profileId: string;
  appVersion: string | null;
  onSwitchShop: () => void;
}

/** The open shop: navigation, top bar, banners and the current screen. */
export function Workspace({ profileId, appVersion, onSwitchShop }: Props) {
  const [info, setInfo] = useState<CatalogInfo | null>(null);
  const [module, setModule] = useState<ModuleStatus | null>(null);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [report, setReport] = useState<SyncReport | null>(null);
  const [categories, setCategories] = useState<CategoryNode[]>([]);
  const [savedViews, setSavedViews] = useState<SavedViewsDocument | null>(null);
  const [screen, setScreen] = useState<Screen>("grid");
  const [pickingOpen, setPickingOpen] = useState(false);
  const [search, setSearch] = useState("");
  const [active, setActive] = useState<boolean | null>(null);
  const [reloadToken, setReloadToken] = useState(0);
  const [exportError, setExportError] = useState<string | null>(null);
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [dialog, setDialog] = useState<DialogRequest | null>(null);
  const [openError, setOpenError] = useState<string | null>(null);
  const [categoryFilter, setCategoryFilter] = useState<{ id: number | null } | null>(null);
  const prefs = useUiPrefs();

  const reloadRows = useCallback(() => setReloadToken((token) => token + 1), []);
  // An apply, an undo or an import writes its accepted changes to the cache
  // (a duplication adds products): the cached count is read again with the
  // rows, not left until the next synchronisation.
  const cacheChanged = useCallback(() => {
    reloadRows();
    commands.catalogQuery({ offset: 0, limit: 0 }).then(
      (counted) =>
        setInfo((shown) => (shown && shown.count !== counted.total ? { ...shown, count: counted.total } : shown)),
      () => {},
    );
  }, [reloadRows]);
  const sync = useAsyncAction(async (full: boolean) => {
    setReport(null);
    try {
      const result = await commands.catalogSync(full);
      setInfo(result.info);
      setReport(result.report);
      reloadRows();
      return result;
    } finally {
      setProgress(null);
    }
  });
  const startSync = sync.run;
  const loadCategories = useCallback((live: () => boolean = () => true) => {
    commands.categoryTree([]).then(
      (tree) => live() && setCategories(tree),
      () => {},
    );
  }, []);
  const install = useAsyncAction(() => commands.updateInstall());

  useEffect(() => {
    let live = true;
    let stopProgress: (() => void) | undefined;
    (async () => {
      // Subscribed before opening, so the first synchronisation's events all arrive.
      stopProgress = await listenEvent("sync-progress", (payload) => live && setProgress(payload)).catch(
        () => undefined,
      );
      if (!live) return stopProgress?.();
      let opened: CatalogInfo;
      try {
        opened = await commands.catalogOpen(profileId);
      } catch (failure) {
        if (live) setOpenError(errorText(failure));
        return;
      }
      if (!live) return;
      setInfo(opened);
      uiPrefs.forget();
      commands.moduleStatus().then(
        (status) => live && setModule(status),
        () => {},
      );
      commands.viewsGet().then(
        (text) => live && setSavedViews(parseSavedViews(text)),
        () => {},
      );
      await startSync(false);
      if (!live) return;
      loadCategories(() => live);
    })();
    return () => {
      live = false;
      stopProgress?.();
    };
    // One opening per profile id; the actions keep their identity.
  }, [profileId, startSync, loadCategories]);

  useEvent("update-available", (payload) => {
    setUpdate(payload);
    install.clearError();
  });

  const capabilities = useMemo(() => capabilityCheck(module), [module]);
  const runSync = useCallback((full: boolean) => void startSync(full), [startSync]);
  const showError = useCallback((text: string) => setExportError(text), []);
  // A synchronisation asked from elsewhere shows where its outcome is seen.
  const syncFromCatalogue = useCallback(
    (full: boolean) => {
      setScreen("grid");
      runSync(full);
    },
    [runSync],
  );

  // After an edit on the categories screen the cache catches up with the shop, then the grid's category list.
  const categoriesChanged = useCallback(() => {
    void startSync(false).then(() => loadCategories());
  }, [startSync, loadCategories]);
  const showCategoryProducts = useCallback((id: number) => {
    setCategoryFilter({ id });
    setScreen("grid");
  }, []);

  function navigate(target: NavEntry["target"]) {
    if (target === "picking") setPickingOpen(true);
    else setScreen(target);
  }

  const firstSync = sync.running && info?.needsFullSync === true;
  const bannerError = shownError(openError, sync.error, exportError);

  return (
    <div className="app-shell">
      <SideNav
        info={info}
        screen={screen}
        capabilities={capabilities}
        appVersion={appVersion}
        onNavigate={navigate}
        onSwitchShop={onSwitchShop}
      />
      <div className="main">
        <TopBar
          title={SCREEN_TITLES[screen]}
          catalogue={screen === "grid" ? { search, onSearch: setSearch, active, onActive: setActive } : null}
          lastSyncAt={info ? info.lastSyncAt : undefined}
          syncing={sync.running}
          canSync={info !== null}
          onSync={runSync}
        />
        <Banners
          update={update}
          updateInstalling={install.running}
          updateError={install.error}
          onInstallUpdate={() => void install.run()}
          onHideUpdate={() => setUpdate(null)}
          module={module}
          onShowSettings={() => setScreen("settings")}
          onSaveModule={() => {
            setExportError(null);
            commands.moduleZipSave().catch((failure: unknown) => setExportError(errorText(failure)));
          }}
          report={report}
          syncing={sync.running}
          onFullSync={() => runSync(true)}
          onDropReport={() => setReport(null)}
        />
        <div className="screen-area">
          <ErrorBanner
            error={bannerError?.text ?? null}
            onDrop={bannerError?.droppable ? () => setExportError(null) : null}
          />
          {/* The grid stays mounted behind the other screens, so that its scroll,
              selection, filters and loaded rows are there when the user comes back. */}
          <CatalogueSlot
            visible={screen === "grid" && !firstSync}
            info={info}
            search={search}
            onSearch={setSearch}
            active={active}
            onActive={setActive}
            categories={categories}
            categoryFilter={categoryFilter}
            capabilities={capabilities}
            savedViews={savedViews}
            reloadToken={reloadToken}
            syncing={sync.running}
            progress={progress}
            onError={showError}
            onOpenDialog={setDialog}
          />
          {screen === "grid" ? (
            firstSync && <FirstSync progress={progress} />
          ) : screen === "orders" ? (
            <OrdersScreen profileId={profileId} shippedStateId={prefs.shippedStateId} />
          ) : screen === "customers" ? (
            <CustomersScreen profileId={profileId} shippedStateId={prefs.shippedStateId} />
          ) : screen === "promos" ? (
            <PromosScreen
              profileId={profileId}
              shippedStateId={prefs.shippedStateId}
              onNewCampaign={() => setScreen("grid")}
            />
          ) : screen === "reports" ? (
            <ReportsScreen capabilities={capabilities} />
          ) : screen === "journal" ? (
            <JournalScreen onChanged={cacheChanged} />
          ) : screen === "import" ? (
            <ImportScreen onApplied={cacheChanged} />
          ) : screen === "categories" ? (
            <CategoriesScreen
              canWrite={capabilities.has("categories.write")}
              writeTooltip={capabilities.tooltip}
              onShowProducts={showCategoryProducts}
              onChanged={categoriesChanged}
            />
          ) : (
            <ConfigurationScreen profileId={profileId} onManageShops={onSwitchShop} onSync={syncFromCatalogue} />
          )}
        </div>
      </div>
      {pickingOpen && (
        <PickingScreen
          profileId={profileId}
          prepareStateId={prefs.prepareStateId}
          shippedStateId={prefs.shippedStateId}
          onExit={() => setPickingOpen(false)}
        />
      )}
      {dialog && (
        <DialogHost request={dialog} profileId={profileId} onClose={() => setDialog(null)} onApplied={cacheChanged} />
      )}
    </div>
  );
}
