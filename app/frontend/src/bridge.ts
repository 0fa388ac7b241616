// The page's only road to the native side: commands invoked by name with one
// JSON object of arguments, and events the back end sends. The window injects
// `window.__TAVO_IPC__` before any script of the page runs.

export interface IpcEvent {
  event: string;
  id: number;
  payload: unknown;
}

export interface Ipc {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  registerCallback(callback: (event: IpcEvent) => void): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __TAVO_IPC__?: Ipc;
  }
}

function ipc(): Ipc {
  const bridge = globalThis.window?.__TAVO_IPC__;
  if (!bridge) throw new Error("pont vers l'application absent");
  return bridge;
}

// Resolves with the command's JSON result; rejects with its error value
// unchanged (an {kind, detail} object, or a text from the window).
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return ipc().invoke(name, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

export type Unlisten = () => void;

// Subscribes `handler` to an event of the back end; the returned function
// stops it. Stopping before the subscription has completed is carried out as
// soon as it completes, and the handler is never called after it.
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const bridge = ipc();
  let stopped = false;
  const callbackId = bridge.registerCallback((message) => {
    if (!stopped) handler(message.payload as T);
  });
  let eventId: number;
  try {
    eventId = (await bridge.invoke("plugin:event|listen", { event, handler: callbackId })) as number;
  } catch (error) {
    bridge.unregisterCallback(callbackId);
    throw error;
  }
  return () => {
    if (stopped) return;
    stopped = true;
    bridge.unregisterCallback(callbackId);
    bridge.invoke("plugin:event|unlisten", { event, eventId }).catch(() => {});
  };
}

// For views: listen() from an effect, with a cleanup that may run before the
// subscription has completed.
export function subscribe<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  let cancelled = false;
  let stop: Unlisten | undefined;
  listen<T>(event, (payload) => {
    if (!cancelled) handler(payload);
  }).then(
    (unlisten) => {
      if (cancelled) unlisten();
      else stop = unlisten;
    },
    () => {},
  );
  return () => {
    cancelled = true;
    stop?.();
  };
}
