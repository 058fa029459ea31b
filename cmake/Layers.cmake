# The layers, bottom first. Each is one folder (under src/ unless ROOT says
# otherwise) and one library; a file may include the headers of its own layer
# and of the layers its row names, nothing else. A row names only rows above
# it, so the picture has no cycles. SYSTEMS limits a layer to POSIX or WIN;
# PROGRAM makes the folder one program instead of a library.
# The build links what a row names (cmake/LayerLibraries.cmake); the layers
# test holds every include line to it (cmake/CheckLayers.cmake).
tarnholt_layer(base)
tarnholt_layer(build)
tarnholt_layer(json DEPS base)
tarnholt_layer(platform DEPS base)
tarnholt_layer(logger DEPS base platform)
tarnholt_layer(glob DEPS base)
tarnholt_layer(tmpl DEPS base)
tarnholt_layer(model DEPS base json logger platform)
tarnholt_layer(hreq DEPS base build json logger platform)
tarnholt_layer(report DEPS base build hreq json platform)
tarnholt_layer(bridge DEPS base json)
tarnholt_layer(app/client DEPS base glob hreq json logger model platform tmpl)
tarnholt_layer(app/updater DEPS app/client base hreq logger model platform)
tarnholt_layer(app DEPS app/client app/updater base bridge build hreq json logger model platform report)
tarnholt_layer(http_server DEPS base logger SYSTEMS POSIX)
tarnholt_layer(shell DEPS base bridge logger platform)
tarnholt_layer(shell/http DEPS base bridge http_server logger shell SYSTEMS POSIX)
tarnholt_layer(shell/gtk DEPS build logger shell SYSTEMS POSIX)
tarnholt_layer(shell/win32 DEPS base build hreq logger platform shell SYSTEMS WIN)
tarnholt_layer(main DEPS app base build logger platform report shell shell/http)
tarnholt_layer(publish ROOT tools DEPS app/client base json model platform SYSTEMS POSIX)
tarnholt_layer(tarnholt-tool ROOT tools PROGRAM tarnholt-tool
               DEPS app/client base glob hreq json logger model platform publish tmpl)
tarnholt_layer(devnet ROOT tools PROGRAM tarnholt-devnet
               DEPS base build json model platform publish SYSTEMS POSIX)
