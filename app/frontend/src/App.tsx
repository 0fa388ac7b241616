import { useEffect, useState } from "react";

import { commands } from "./api/client";
import { ProfilesScreen } from "./features/profiles/ProfilesScreen";
import { BusyIndicator } from "./state/BusyIndicator";
import { Workspace } from "./features/workspace/Workspace";

export function App() {
  const [opened, setOpened] = useState<string | null>(null);
  const [appVersion, setAppVersion] = useState<string | null>(null);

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
        <Workspace profileId={opened} appVersion={appVersion} onSwitchShop={() => setOpened(null)} />
      ) : (
        <ProfilesScreen appVersion={appVersion} onOpen={setOpened} />
      )}
    </>
  );
}
