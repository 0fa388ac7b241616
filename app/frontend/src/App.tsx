import { lazy, Suspense, useEffect, useState } from "react";

import { afterFirstPaint } from "./afterFirstPaint";
import { commands } from "./api/client";
import { ProfilesScreen } from "./features/profiles/ProfilesScreen";
import { startProfile } from "./startProfile";
import { BusyIndicator } from "./state/BusyIndicator";

// The first screen is the profiles screen: the workspace (the grid and its
// dialogs, most of the page's code) is a chunk of its own, fetched once the
// first screen is up so that opening a shop does not wait for it.
const loadWorkspace = () => import("./features/workspace/Workspace");
const Workspace = lazy(() => loadWorkspace().then((module) => ({ default: module.Workspace })));

export function App() {
  // Started on a profile, the window opens it straight away; the profiles
  // screen then comes back with "Changer de boutique", as after any opening.
  const [opened, setOpened] = useState<string | null>(() => startProfile(window.location.hash));
  const [appVersion, setAppVersion] = useState<string | null>(null);

  // Once the first screen is shown, so that reading the chunk never delays it.
  useEffect(() => afterFirstPaint(() => void loadWorkspace()), []);

  useEffect(() => {
    let live = true;
    // The version only decorates the footers: without it they show "…".
    commands.settingsInfo().then(
      (settings) => live && setAppVersion(settings.appVersion),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <>
      <BusyIndicator />
      {opened ? (
        // The profiles screen sits between two openings, so each opening is a
        // new workspace that runs the opening steps again.
        <Suspense fallback={null}>
          <Workspace profileId={opened} appVersion={appVersion} onSwitchShop={() => setOpened(null)} />
        </Suspense>
      ) : (
        <ProfilesScreen appVersion={appVersion} onOpen={setOpened} />
      )}
    </>
  );
}
