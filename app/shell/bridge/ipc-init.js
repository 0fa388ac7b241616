// Injected by the window into every page document before the page's own
// scripts: the page's side of the command and event channel.
(() => {
  "use strict";
  const channel =
    window.webkit &&
    window.webkit.messageHandlers &&
    window.webkit.messageHandlers.tavo;
  const callbacks = new Map();
  let nextCallback = 1;

  function invoke(name, args) {
    if (!channel) return Promise.reject("canal vers l'application absent");
    const payload = JSON.stringify(args === undefined ? {} : args);
    return channel.postMessage(String(name) + "\n" + payload).then((text) => {
      const reply = JSON.parse(text);
      // A large answer waits in the window for the page to fetch it.
      if (reply.later !== undefined)
        return fetch(reply.later).then(heldReply).then(settle);
      return settle(reply);
    });
  }

  function heldReply(response) {
    if (!response.ok) throw "réponse de l'application perdue";
    return response.json();
  }

  function settle(reply) {
    if (reply.ok) return reply.value;
    throw reply.error;
  }

  function registerCallback(callback) {
    const id = nextCallback++;
    callbacks.set(id, callback);
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // Called by the window for each event of a subscription.
  function deliver(callbackId, event, eventId, payloadText) {
    const callback = callbacks.get(callbackId);
    if (callback)
      callback({ event, id: eventId, payload: JSON.parse(payloadText) });
  }

  Object.defineProperty(window, "__TAVO_IPC__", {
    value: Object.freeze({
      invoke,
      registerCallback,
      unregisterCallback,
      deliver,
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
