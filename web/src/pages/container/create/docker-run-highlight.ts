// Colouring of the command editor: a line-by-line reader of docker command lines that
// knows which options take a value, so values, flags, the image and comments get their
// own colours. Kept free of the editor itself; the editor wraps it as a stream language.
import type { StreamParser, StringStream } from "@codemirror/language";

export interface HighlightState {
  expectValue: boolean;
  /** The quote of a string that continues from an earlier line. */
  quote: string | null;
  dockerSeen: boolean;
  /** The token before was the first "docker". */
  afterDocker: boolean;
  imageSeen: boolean;
  subcommand: string | null;
}

const SUBCOMMANDS = new Set(
  "attach build compose cp create exec image images inspect kill logs network pause port ps pull push rename restart rm rmi run start stats stop system tag top unpause update volume".split(" "),
);
const SWITCHES = new Set(
  "-d -i -it -P -t -ti --detach --init --interactive --network-disabled --no-healthcheck --oom-kill-disable --privileged --publish-all --read-only --rm --tty".split(" "),
);
const VALUE_FLAGS = new Set(
  (
    "-c -e -h -l -m -n -p -u -v -w --add-host --attach --blkio-weight --blkio-weight-device --cap-add --cap-drop --cgroup-parent " +
    "--cgroupns --cpu-period --cpu-quota --cpu-shares --cpus --cpuset-cpus --cpuset-mems --device --device-cgroup-rule " +
    "--device-read-bps --device-read-iops --device-write-bps --device-write-iops --dns --dns-option --dns-search --domainname " +
    "--entrypoint --env --expose --gpus --group-add --health-cmd --health-interval --health-retries --health-start-period " +
    "--health-timeout --hostname --ipc --label --link --log-driver --log-opt --mac-address --memory --memory-reservation " +
    "--memory-swap --memory-swappiness --mount --name --net --network --oom-score-adj --pid --pids-limit --platform --publish " +
    "--restart --runtime --security-opt --shm-size --stop-signal --stop-timeout --storage-opt --sysctl --tmpfs --ulimit --user " +
    "--userns --uts --volume --volume-driver --volumes-from --workdir"
  ).split(" "),
);
const CONSTANTS = new Set("always bridge false host local none on-failure private true unless-stopped".split(" "));

export const HIGHLIGHT_LISTS = { SUBCOMMANDS, SWITCHES, VALUE_FLAGS };

/**
 * The rest of a quoted string up to `quote`; whether it closed. As in the shell, a backslash
 * escapes only inside double quotes: single quotes hold every character as it is.
 */
function readString(stream: StringStream, quote: string): boolean {
  let escaped = false;
  let ch: string | void;
  while ((ch = stream.next()) !== undefined) {
    if (escaped) escaped = false;
    else if (ch === "\\" && quote === '"') escaped = true;
    else if (ch === quote) return true;
  }
  return false;
}

export const dockerRunStreamParser: StreamParser<HighlightState> = {
  name: "docker-run",
  startState: () => ({ expectValue: false, quote: null, dockerSeen: false, afterDocker: false, imageSeen: false, subcommand: null }),
  copyState: (s) => ({ ...s }),
  token(stream, state) {
    if (state.quote) {
      if (readString(stream, state.quote)) state.quote = null;
      return "string";
    }
    if (stream.eatSpace()) return null;
    if (stream.peek() === "#") {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.match(/^\\\s*$/)) return "meta";
    const afterDocker = state.afterDocker;
    state.afterDocker = false;
    if (state.expectValue && stream.peek() === "=") {
      stream.next();
      return null;
    }
    const ch = stream.peek();
    if (ch === '"' || ch === "'") {
      stream.next();
      if (!readString(stream, ch)) state.quote = ch;
      state.expectValue = false;
      return "string";
    }
    if (stream.match(/^\$(?:\{\w+\}|\w+)/)) {
      if (state.subcommand === "run" && !state.imageSeen && !state.expectValue) state.imageSeen = true;
      state.expectValue = false;
      return "variableName";
    }
    if (state.expectValue) {
      const word = stream.match(/^[^\s"']+/) as RegExpMatchArray | null;
      state.expectValue = false;
      if (!word) {
        stream.next();
        return null;
      }
      if (/^\d+(?:\.\d+)?$/.test(word[0])) return "number";
      return CONSTANTS.has(word[0]) ? "atom" : "string";
    }
    const flag = stream.match(/^--?[^\s="']*/) as RegExpMatchArray | null;
    if (flag) {
      state.expectValue = VALUE_FLAGS.has(flag[0]) && !SWITCHES.has(flag[0]);
      return "attributeName";
    }
    const word = (stream.match(/^[^\s"'$#]+/) as RegExpMatchArray | null)?.[0];
    if (!word) {
      stream.next();
      return null;
    }
    if (!state.dockerSeen && word === "docker") {
      state.dockerSeen = true;
      state.afterDocker = true;
      return "keyword";
    }
    if (afterDocker && SUBCOMMANDS.has(word)) {
      state.subcommand = word;
      return "keyword";
    }
    if (state.subcommand === "compose" && SUBCOMMANDS.has(word)) return "keyword";
    if (state.subcommand === "run" && !state.imageSeen) {
      state.imageSeen = true;
      return "typeName";
    }
    return SUBCOMMANDS.has(word) ? "keyword" : null;
  },
};
