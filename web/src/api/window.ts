// The shell's window facility; each call acts on the window whose page sends it.
import { invoke } from "../bridge";

export const minimize = () => invoke<void>("plugin:window|minimize");
export const toggleMaximize = () => invoke<void>("plugin:window|toggle_maximize");
export const close = () => invoke<void>("plugin:window|close");
export const isMaximized = () => invoke<boolean>("plugin:window|is_maximized");
/** Moves the undecorated window with the pointer until the button is released. */
export const startDragging = () => invoke<void>("plugin:window|start_dragging");
export const hide = () => invoke<void>("plugin:window|hide");
/** Tells the shell this window has drawn its first frame (the hidden palette then loads). */
export const firstFrameShown = () => invoke<void>("plugin:window|first_frame_shown");
