import type { StateCreator } from "zustand";
import type { AppState } from "./index";

/** A slice contributes fields and actions to the one flat application state. */
export type Slice<T> = StateCreator<AppState, [], [], T>;
