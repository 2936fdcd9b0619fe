# The layers of src/, lowest first. Each line names a folder and the layers its
# files may include directly; what those layers use comes along, since their
# headers include it. Nothing may include a layer further down the table than
# itself or one it does not reach, and the build fails where such an include
# is written. A new folder under src/ is one more line (configure stops until
# it has one); a line may come before its folder (kube, forward).
#
# Why this order:
# - util, platform: shared helpers and the operating system; they know no
#   feature.
# - engine, kube, forward: clients of the outside services (the container
#   engine's API, a cluster's API, SSH forwarding); they speak protocols and
#   know nothing of pages or commands.
# - dispatch: the command contract (calls, arguments, results, AppError); it
#   knows no command.
# - services: long-running work behind commands (the event store).
# - registry: image references and registry credentials, shared by commands
#   that pull.
# - state: what the application holds between calls (clients, channels,
#   subsystem registries); commands find it there.
# - commands: command modules; they register in the command table and never
#   include each other.
# - shell: the desktop window, web view, page bridge and facilities; it needs
#   only the contract, never a command.
# - app: wires everything together and runs it.
#
#               layer       uses
tarnowick_layer(util)
tarnowick_layer(platform    util)
tarnowick_layer(engine      util)
tarnowick_layer(kube        util platform)
tarnowick_layer(forward     util platform)
tarnowick_layer(dispatch    util)
tarnowick_layer(services    util platform dispatch)
tarnowick_layer(registry    util platform engine dispatch)
tarnowick_layer(state       util dispatch engine kube forward services)
tarnowick_layer(commands    util platform engine kube forward dispatch services registry state)
tarnowick_layer(shell       util platform dispatch)
tarnowick_layer(app         util platform dispatch state commands shell)
