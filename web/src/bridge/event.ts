import { invoke, transformCallback } from "./core";
import { pageInterface } from "./page-interface";

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => Promise<void>;

export async function listen<T = unknown>(
  event: string,
  handler: EventHandler<T>,
): Promise<UnlistenFn> {
  const id = transformCallback(handler);
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", { event, handler: id });
  } catch (error) {
    pageInterface().unregisterCallback(id);
    throw error;
  }
  return () => {
    pageInterface().unregisterCallback(id);
    return invoke<void>("plugin:event|unlisten", { event, eventId });
  };
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit", { event, payload });
}
