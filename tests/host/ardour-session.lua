-- A headless Ardour session (dummy audio backend) with the Pellaro VST3 on a track: the plug-in is
-- added, the transport rolls through it, it is removed, CYCLES times; then the session closes.
-- Run by tests/host/in-ardour.sh with SESSION_DIR set; the last line it prints says it got there.
local dir = os.getenv ("SESSION_DIR")
local cycles = tonumber (os.getenv ("CYCLES") or "2")
assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
local s = create_session (dir, "pellaro", 48000)
assert (s, "no session")

local listed = false
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
  listed = listed or (p.name == "Pellaro" and p.type == ARDOUR.PluginType.VST3)
end
assert (listed, "Ardour does not list the Pellaro VST3")

local tracks = s:new_audio_track (2, 2, nil, 1, "Lights", ARDOUR.PresentationInfo.max_order,
                                  ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()
for c = 1, cycles do
  local plugin = ARDOUR.LuaAPI.new_plugin (s, "Pellaro", ARDOUR.PluginType.VST3, "")
  assert (not plugin:isnil (), "the plug-in was not made, cycle " .. c)
  assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "the plug-in was not added, cycle " .. c)
  local from = s:transport_sample ()
  s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep (1500000)
  s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep (300000)
  assert (s:transport_sample () > from, "the transport did not roll, cycle " .. c)
  assert (track:remove_processor (plugin, nil, true) == 0, "the plug-in was not removed, cycle " .. c)
  plugin = nil
  collectgarbage ()
end
close_session ()
AudioEngine:stop (false)
print ("Ardour session with Pellaro closed")
