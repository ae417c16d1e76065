-- Ardour's headless Lua session as a host for the bundle: a stereo track with
-- the plug-in, a few seconds of processing, parameters set, the programs
-- Ardour lists, the latency after a switch, and a save and reload.
-- The reload runs in a second process, as a user's next day would.
-- Usage: ardour7-lua ardour_session.lua SESSION_FOLDER create|reload
local folder = assert(arg[1], "usage: ardour_session.lua SESSION_FOLDER create|reload")
local phase = assert(arg[2], "usage: ardour_session.lua SESSION_FOLDER create|reload")
local NAME = "bass"
local UID = "42726F6E746176616C65456666656374"
local DRIVE, MASTER_LEVEL, GUARD_RELEASE = 11, 56, 99

local failures = 0
local function check(ok, what)
  print((ok and "ok   " or "FAIL ") .. what)
  if not ok then failures = failures + 1 end
end

local function plugin_of(route)
  local proc = route:nth_plugin(0)
  assert(not proc:isnil(), "the track holds no plug-in")
  return proc, proc:to_insert():plugin(0)
end

local function param(proc, id)
  local value = ARDOUR.LuaAPI.get_processor_param(proc, id)
  return value
end

-- The programs Ardour lists, by the addresses it gives them.
local function program_at(plug, index)
  return plug:preset_by_uri(string.format("VST3-P:%s:%04d", UID, index))
end

local function listed_programs(plug)
  local listed = 0
  for i = 0, 40 do
    if program_at(plug, i) then listed = listed + 1 end
  end
  return listed
end

local function run_for(seconds)
  local start = Session:transport_sample()
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  sleep(seconds)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  sleep(0.2)
  return Session:transport_sample() - start
end

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no Dummy backend")
local values_file = folder .. "/../saved_values.txt"

if phase == "reload" then
  assert(load_session(folder, NAME), "the session does not load again")
  local again = Session:route_by_name("Bass")
  assert(not again:isnil(), "the track is gone after the reload")
  local proc, plug = plugin_of(again)
  local listed = listed_programs(plug)
  check(listed == 33, "the reloaded Ardour lists the user's voice after the factory voices (got " .. listed .. ")")
  local user = program_at(plug, 32)
  check(user and user.label == "Zed", "program 32 is the user's voice Zed")
  local saved = {}
  for line in io.lines(values_file) do
    local id, value = line:match("^(%d+) (.+)$")
    saved[tonumber(id)] = tonumber(value)
  end
  local differ = 0
  for id = 0, 195 do
    if math.abs(param(proc, id) - saved[id]) > 1e-5 * math.max(1, math.abs(saved[id])) then
      differ = differ + 1
      print("     parameter " .. id .. ": " .. tostring(param(proc, id)) .. " was " .. tostring(saved[id]))
    end
  end
  check(differ == 0, "every value is back after the reload")
  check(math.abs(param(proc, GUARD_RELEASE) - 137.25) < 0.01, "the guard's release is back")
  check(run_for(1) > 0, "the reloaded session processes")
  check(proc:signal_latency() == 42, "the reloaded drive reports its latency (got " .. proc:signal_latency() .. ")")
  if failures > 0 then error(failures .. " check(s) failed") end
  print("ardour host: every check passed")
  return
end

assert(create_session(folder, NAME, 48000), "the session was not created")

local tracks = Session:new_audio_track(2, 2, nil, 1, "Bass", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local inserted = ARDOUR.LuaAPI.new_plugin(Session, "Brontavale", ARDOUR.PluginType.VST3, "")
assert(not inserted:isnil(), "Ardour does not know the plug-in (was the bundle scanned?)")
assert(track:add_processor_by_index(inserted, 0, nil, true), "the plug-in was not inserted")
local proc, plug = plugin_of(track)
check(plug:parameter_count() == 196, "196 parameters, the program parameter kept apart")

-- Live processing.
check(run_for(3) > 48000 * 2, "the session processed a few seconds")

-- The programs Ardour lists are the voices.
local listed = listed_programs(plug)
check(listed == 32, "Ardour lists the 32 voices (got " .. listed .. ")")
local first = program_at(plug, 0)
check(first and first.label == "Studio DI", "program 0 is Studio DI")
local rock = plug:preset_by_label("Rock Drive")
check(rock ~= nil, "Rock Drive is found by its label")
local before_rock = {}
for id = 0, 195 do before_rock[id] = param(proc, id) end
if rock then
  check(plug:load_preset(rock), "Rock Drive loads")
  check(plug:last_preset().label == "Rock Drive", "Rock Drive is the last preset")
  check(param(proc, DRIVE) == 1, "Rock Drive switches the drive on")
  -- Ardour holds a lock across the program change that it takes again to
  -- hear of a restart, so the latency is told at the next controller call:
  -- here a value set and read back, as a generic editor does.
  ARDOUR.LuaAPI.set_processor_param(proc, MASTER_LEVEL, -3)
  check(math.abs(param(proc, MASTER_LEVEL) + 3) < 1e-4, "master level read back in dB")
  run_for(0.6)
  check(proc:signal_latency() == 42, "Rock Drive reports the drive's latency (got " .. proc:signal_latency() .. ")")
end

-- Each switch as a generic editor makes it: set, read back, run, ask.
for _, step in ipairs({{0, 0}, {1, 42}, {0, 0}}) do
  ARDOUR.LuaAPI.set_processor_param(proc, DRIVE, step[1])
  check(param(proc, DRIVE) == step[1], "drive read back as " .. step[1])
  run_for(0.6)
  check(proc:signal_latency() == step[2],
        "latency with drive " .. step[1] .. " is " .. step[2] .. " (got " .. proc:signal_latency() .. ")")
end

-- A voice saved into the user's bank meanwhile: the plug-in tells the host
-- at its next controller call, and the voice selected stays the one meant.
local bank = os.getenv("BRONTAVALE_DATA_HOME") .. "/Varnok Software/Brontavale/presets"
os.execute("mkdir -p '" .. bank .. "'")
local voice = assert(io.open(bank .. "/Zed.bvpreset.json", "w"))
voice:write("{}")
voice:close()
ARDOUR.LuaAPI.set_processor_param(proc, MASTER_LEVEL, -4)
check(math.abs(param(proc, MASTER_LEVEL) + 4) < 1e-4, "the host carries on after the bank changed")
check(run_for(0.5) > 0, "and processes")
check(plug:last_preset().label == "Rock Drive", "Rock Drive is still the last preset")

-- The user edits what the preset set: after the reload the edits stand,
-- not the preset (Ardour sets the program again before the saved values and
-- state).
local edited = 0
for id = 0, 195 do
  if edited < 4 and id ~= DRIVE and id ~= MASTER_LEVEL and id ~= GUARD_RELEASE
     and param(proc, id) ~= before_rock[id] then
    ARDOUR.LuaAPI.set_processor_param(proc, id, before_rock[id])
    edited = edited + 1
  end
end
check(edited > 0, "the user edits " .. edited .. " of the preset's values")

-- Values to find again after the reload, the guard's release among them
-- (Ardour sets parameters in their plain units: dB, ms).
ARDOUR.LuaAPI.set_processor_param(proc, DRIVE, 1)
ARDOUR.LuaAPI.set_processor_param(proc, MASTER_LEVEL, -6.5)
ARDOUR.LuaAPI.set_processor_param(proc, GUARD_RELEASE, 137.25)
check(math.abs(param(proc, MASTER_LEVEL) + 6.5) < 1e-4, "master level read back in dB")
run_for(1)
local out = assert(io.open(values_file, "w"))
for id = 0, 195 do out:write(string.format("%d %.9g\n", id, param(proc, id))) end
out:close()
check(Session:save_state("", false, false, false, false, false) == 0, "the session saves")
close_session()
if failures > 0 then error(failures .. " check(s) failed") end
print("ardour host: session saved")
