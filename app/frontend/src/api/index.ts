export { commands, createCommandClient, sendCommand, VIEWS_NOT_READ, type CommandClient, type Send } from "./client";
export { listenEvent, subscribeEvent, useEvent, type EventName, type EventPayloads } from "./events";
export { errorText, isAppError } from "./failures";
export { thumbnailUrl } from "./thumbnails";
export type * from "./types";
