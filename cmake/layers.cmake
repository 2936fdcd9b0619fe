# The layers of src/, lowest first. Each line names a folder and the layers its
# files may include; what those layers use comes along, since their headers
# include it. So no file includes a layer listed below its own, nor one beside
# it that its line does not reach, and the build fails where such an include is
# written. A new folder under src/ is one more line (configure stops until it
# has one); a line may come before its folder does (kube, forward).
#
# Why this order:
# - util, platform: shared helpers and what differs between operating systems;
#   they know no feature.
# - engine, kube, forward: clients of what the application manages (the
#   container engine's API, a cluster's API, SSH forwarding); they speak
#   protocols and know nothing of pages or commands.
# - dispatch: the command contract (calls, arguments, results, AppError); it
#   knows no command.
# - services, registry: work several command modules share that is not one
#   endpoint (the event store; image references and registry credentials).
# - state: what the application holds between calls (clients, channels,
#   subsystem registries); commands find it there.
# - commands: command modules; each registers its commands and none includes
#   another.
# - shell: windows, web views, the page bridge and facilities; a side branch
#   that knows the command table through dispatch and nothing of the engine,
#   the state or the commands.
# - app: wires everything together and runs it.
#
#               layer       uses
tarnowick_layer(util)
tarnowick_layer(platform    util)
tarnowick_layer(engine      util)
tarnowick_layer(kube        util platform)
tarnowick_layer(forward     util platform)
tarnowick_layer(dispatch    util)
tarnowick_layer(services    util platform engine dispatch)
tarnowick_layer(registry    util platform engine dispatch)
tarnowick_layer(state       util platform engine kube forward dispatch services)
tarnowick_layer(commands    util platform engine kube forward dispatch services registry state)
tarnowick_layer(shell       util platform dispatch)
tarnowick_layer(app         util platform engine kube forward dispatch services registry state commands shell)
